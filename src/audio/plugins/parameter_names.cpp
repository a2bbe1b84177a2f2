/*
 * Turns parameter titles into lower-case identifiers and makes them unique within one plug-in by
 * numbering repeats.
 */
#include "audio/plugins/parameter_names.h"

#include <algorithm>
#include <cctype>

namespace tarvio {

std::string ParameterNames::identifier_of(const std::string& title, const std::string& fallback) {
    std::string name;
    bool pending_separator = false;
    for (unsigned char c : title) {
        // Only ASCII letters and digits are kept. Every other byte, each byte of a multi-byte
        // character included, marks a gap that becomes one underscore before the next kept
        // character, so leading and repeated gaps leave none.
        if (c < 0x80 && std::isalnum(c)) {
            if (pending_separator && !name.empty())
                name += '_';
            pending_separator = false;
            name += static_cast<char>(std::tolower(c));
        } else {
            pending_separator = true;
        }
    }
    if (name.empty())
        return fallback;
    if (std::isdigit(static_cast<unsigned char>(name[0])))
        name.insert(name.begin(), '_');
    return name;
}

std::vector<std::string> ParameterNames::unique(const std::vector<std::string>& titles,
                                                const std::vector<std::string>& fallbacks) {
    std::vector<std::string> names;
    names.reserve(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const std::string base =
            identifier_of(titles[i], i < fallbacks.size() ? fallbacks[i] : "param");
        std::string name = base;
        // Each numbered name is checked again. "Gain", "Gain", "Gain 2" give "gain", "gain_2", and
        // then "gain_2_2", because the third base "gain_2" is already taken.
        for (int n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
            name = base + "_" + std::to_string(n);
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace tarvio
