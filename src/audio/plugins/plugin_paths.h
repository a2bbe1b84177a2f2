// PluginPaths: the path rules for plug-in files and bundles: which paths a
// chain accepts, how a path the user typed is made absolute, and the name a
// slot shows when it has no better one. Pure path logic; no plug-in code
// is loaded here.
//
// Threads: any thread; no shared state.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tarvio {

class PluginPaths {
  public:
    /// Extensions of plug-in bundles (directories) and files, lower-case.
    static constexpr std::array<std::string_view, 2> PLUGIN_BUNDLE_EXTENSIONS = {".vst3",
                                                                                 ".component"};
    static constexpr std::array<std::string_view, 2> PLUGIN_FILE_EXTENSIONS = {".vst3",
                                                                               ".component"};

    /// A leading "~" expanded to the home directory, made absolute (an empty
    /// path gives the current directory). Never throws.
    static std::string normalize(const std::string& path);

    /// The extension of the last path component, lower-cased, trailing
    /// separators ignored ("" when there is none).
    static std::string extension_of(const std::string& path);

    /// The last path component without its extension (trailing separators ignored).
    static std::string stem_of(const std::string& path);

    /// True for an existing bundle directory or file whose extension (any
    /// case) is one of the accepted ones; false for an empty or missing path.
    static bool is_supported(const std::string& path);

    /// `plugin_name` when not empty, else the plug-in's own name when not
    /// empty, else the stem of `path`.
    static std::string display_name(const std::string& path, const std::string& own_name,
                                    const std::string& plugin_name);
};

}  // namespace tarvio
