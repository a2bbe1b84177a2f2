/*
 * Pure string and file-system rules for plug-in paths. normalize gives the stored absolute form,
 * and extension_of and stem_of split the last component. is_supported checks that a path exists
 * with an accepted extension, and display_name picks the label. The helpers accept both '/' and
 * the platform's preferred separator.
 */
#include "audio/plugins/plugin_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarvio {
namespace {

namespace fs = std::filesystem;

std::string home_directory() {
    // HOME wins over USERPROFILE, and an unset or empty variable is skipped. With neither, the
    // result is empty and normalize leaves the "~" unexpanded.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0')
        return profile;
    return {};
}

bool is_separator(char c) {
    return c == '/' || c == static_cast<char>(fs::path::preferred_separator);
}

// The last component, trailing separators ignored.
std::string last_component(const std::string& path) {
    std::size_t end = path.size();
    // Trailing separators are skipped first, then the scan stops at the previous separator, so
    // "/a/b.vst3/" gives "b.vst3".
    while (end > 0 && is_separator(path[end - 1]))
        --end;
    std::size_t begin = end;
    while (begin > 0 && !is_separator(path[begin - 1]))
        --begin;
    return path.substr(begin, end - begin);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool accepted(const std::string& extension, const auto& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

}  // namespace

std::string PluginPaths::normalize(const std::string& path) {
    std::string expanded = path;
    // Only "~" alone or followed by a separator is expanded; "~name" stays as typed.
    if (!expanded.empty() && expanded[0] == '~' &&
        (expanded.size() == 1 || is_separator(expanded[1]))) {
        const std::string home = home_directory();
        if (!home.empty())
            expanded = home + expanded.substr(1);
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(expanded.empty() ? fs::path(".") : fs::path(expanded), ec);
    // When the path cannot be made absolute, the expanded but unnormalised text is returned
    // instead of throwing.
    if (ec)
        return expanded;
    absolute = absolute.lexically_normal();
    std::string text = absolute.string();
    // lexically_normal keeps a trailing separator of a directory ("/a/b/");
    // the stored form has none, so that the same bundle is one path.
    while (text.size() > 1 && is_separator(text.back()))
        text.pop_back();
    return text;
}

std::string PluginPaths::extension_of(const std::string& path) {
    const std::string name = last_component(path);
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 starts a hidden name, not an extension, so ".vst3" has none. The dot
    // stays in the result: "Reverb.VST3" gives ".vst3".
    if (dot == std::string::npos || dot == 0)
        return {};
    return lower(name.substr(dot));
}

std::string PluginPaths::stem_of(const std::string& path) {
    const std::string name = last_component(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

bool PluginPaths::is_supported(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return false;
    const std::string extension = extension_of(path);
    // A directory passes only with a bundle extension and a file only with a file extension; both
    // lists hold the same two entries.
    if (fs::is_directory(status))
        return accepted(extension, PLUGIN_BUNDLE_EXTENSIONS);
    return accepted(extension, PLUGIN_FILE_EXTENSIONS);
}

std::string PluginPaths::display_name(const std::string& path, const std::string& own_name,
                                      const std::string& plugin_name) {
    // An explicit plug-in name wins over the plug-in's own name, which wins over the file stem.
    if (!plugin_name.empty())
        return plugin_name;
    if (!own_name.empty())
        return own_name;
    return stem_of(path);
}

}  // namespace tarvio
