/*
 * Cleans and checks the text typed in the Options dialog and finds stored values in choice lists.
 * Every function works on its arguments alone.
 */
#include "gui/options/option_values.h"

#include <algorithm>

#include "utils/i18n.h"

namespace tarvio {

std::string clean_option_text(const std::string& text) {
    std::string kept;
    kept.reserve(std::min(text.size(), MAX_OPTION_TEXT));
    // Bytes from 0x80 up pass through, so UTF-8 characters survive, while tabs and line breaks are
    // dropped.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            continue;
        kept.push_back(static_cast<char>(c));
    }
    const auto first = kept.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = kept.find_last_not_of(' ');
    kept = kept.substr(first, last - first + 1);
    if (kept.size() > MAX_OPTION_TEXT) {
        std::size_t cut = MAX_OPTION_TEXT;
        // Steps back over continuation bytes (10xxxxxx) so that the cut lands on a character's
        // first byte. A three-byte character starting at byte 2047 is dropped whole, leaving 2047
        // bytes.
        while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80)
            --cut;
        kept.resize(cut);
        const auto end = kept.find_last_not_of(' ');
        kept.resize(end == std::string::npos ? 0 : end + 1);
    }
    return kept;
}

std::string normalize_mountpoint(const std::string& text) {
    std::string mount = clean_option_text(text);
    if (mount.empty())
        return "/stream";
    // "live" becomes "/live"; blank input has already become "/stream" above.
    if (mount.front() != '/')
        mount = "/" + mount;
    return mount;
}

std::optional<std::string> server_problem(const std::string& server) {
    if (server.empty())
        return std::nullopt;
    const bool bad = server.find_first_of("/@ \\?#") != std::string::npos;
    if (bad)
        return _(
            "The server must be a host name or an address only, without \"http://\", a "
            "login or a path.");
    return std::nullopt;
}

int clamp_option(long long value, int low, int high) {
    // Clamped as a long long before the cast, so 5000000000 becomes high instead of wrapping.
    return static_cast<int>(std::clamp<long long>(value, low, high));
}

std::optional<int> find_choice(const std::vector<OptionChoice>& choices,
                               const std::string& stored) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == stored)
            return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace tarvio
