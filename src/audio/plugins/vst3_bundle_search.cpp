/*
 * Finds the module files inside a VST3 bundle. find_binaries lists folders under Contents: first
 * those named for the platform, in arch_dir_preferences order, then every other folder except
 * Resources, in case-insensitive name order. Each folder gives its own ".vst3" files or, when it
 * has none, those found by walking its subfolders. Results are made absolute and deduplicated,
 * case-insensitively on Windows, and resolve_load_path loads the first for a ".vst3" directory.
 * Read errors are logged at debug level and give fewer results, not exceptions.
 */
#include "audio/plugins/vst3_bundle_search.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "audio/plugins/plugin_paths.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;

Logger& plugins_log() {
    static Logger logger = get_logger("effects");
    return logger;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool is_module_name(const fs::path& file) {
    const std::string name = lower(file.filename().string());
    // The name must be longer than ".vst3" itself, so a file named just ".vst3" does not count.
    // The test runs on the lower-cased name, so "Fx.VST3" matches.
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0;
}

// Regular files directly in `dir` whose names end in ".vst3", sorted by name.
std::vector<fs::path> modules_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        plugins_log()->debug("Cannot read plug-in bundle folder {}: {}", dir.string(),
                             ec.message());
        return found;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be read is skipped instead of ending the scan.
        if (it->is_regular_file(type_ec) && is_module_name(it->path()))
            found.push_back(it->path());
    }
    if (ec)
        plugins_log()->debug("Cannot read plug-in bundle folder {}: {}", dir.string(),
                             ec.message());
    // Sorting makes the order independent of listing order. This sort is case-sensitive, unlike
    // the folder order in find_binaries.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return found;
}

// Top-down walk: a directory's own files (sorted) before its subdirectories,
// sibling directories in the order the file system lists them.
void walk(const fs::path& dir, std::vector<fs::path>& out, int depth) {
    // The depth cap ends the recursion when directory links form a cycle, at 33 levels below the
    // starting folder.
    if (depth > 32)  // a loop of links cannot keep the search going
        return;
    for (auto& file : modules_in(dir))
        out.push_back(std::move(file));
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return;
    std::vector<fs::path> subdirs;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec))
            subdirs.push_back(it->path());
    }
    // Subfolders are collected first and walked afterwards, so a folder's own modules come before
    // any deeper ones.
    for (const auto& sub : subdirs)
        walk(sub, out, depth + 1);
}

}  // namespace

std::vector<std::string> Vst3BundleSearch::arch_dir_preferences(const PluginPlatform& platform) {
    // ARM is recognised under both names. On ARM, the x86_64 folder is kept as a last choice after
    // the native ones.
    const bool arm = platform.machine == "arm64" || platform.machine == "aarch64";
    switch (platform.os) {
        case PluginPlatform::Os::windows:
            if (arm)
                return {"arm64-win", "x86_64-win"};
            if (platform.is_64bit)
                return {"x86_64-win", "x64-win"};
            return {"i386-win", "x86-win"};
        case PluginPlatform::Os::macos:
            // macOS bundles keep the module in one "MacOS" folder whatever the processor.
            return {"MacOS"};
        case PluginPlatform::Os::linux:
            break;
    }
    if (arm)
        return {"aarch64-linux", "arm64-linux", "x86_64-linux"};
    if (platform.is_64bit)
        return {"x86_64-linux"};
    return {"i386-linux", "x86-linux"};
}

std::vector<std::string> Vst3BundleSearch::find_binaries(const std::string& bundle_path,
                                                         const PluginPlatform& platform) {
    const fs::path contents = fs::path(bundle_path) / "Contents";
    std::error_code ec;
    // Without a Contents folder there is no bundle layout to search, and the result is empty.
    if (!fs::is_directory(contents, ec))
        return {};

    std::vector<fs::path> search;
    for (const std::string& arch : arch_dir_preferences(platform))
        if (fs::is_directory(contents / arch, ec))
            search.push_back(contents / arch);
    std::vector<fs::path> others;
    fs::directory_iterator it(contents, ec);
    if (ec)
        plugins_log()->debug("Cannot read plug-in bundle folder {}: {}", contents.string(),
                             ec.message());
    // The !ec guard means an unreadable Contents yields only the preferred folders found above.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec) && it->path().filename() != "Resources")
            others.push_back(it->path());
    }
    std::sort(others.begin(), others.end(), [](const fs::path& a, const fs::path& b) {
        return lower(a.filename().string()) < lower(b.filename().string());
    });
    // A preferred folder also shows up in the listing; this check keeps it once, at its preferred
    // position.
    for (const auto& dir : others)
        if (std::find(search.begin(), search.end(), dir) == search.end())
            search.push_back(dir);

    std::vector<fs::path> found;
    for (const auto& dir : search) {
        // A folder with modules directly inside is not walked deeper; only an empty one is
        // searched through its subfolders.
        auto direct = modules_in(dir);
        if (!direct.empty())
            found.insert(found.end(), direct.begin(), direct.end());
        else
            walk(dir, found, 0);
    }

    const bool fold_case = platform.os == PluginPlatform::Os::windows;
    std::vector<std::string> result;
    std::vector<std::string> seen;
    for (const auto& file : found) {
        std::error_code abs_ec;
        // When absolute() fails, the path as found is used, so a module is never dropped for that
        // reason.
        std::string absolute = fs::absolute(file, abs_ec).lexically_normal().string();
        if (abs_ec)
            absolute = file.string();
        // On Windows, "A.vst3" and "a.vst3" are one module, and the first spelling found is kept.
        std::string key = fold_case ? lower(absolute) : absolute;
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(std::move(key));
        result.push_back(std::move(absolute));
    }
    return result;
}

std::string Vst3BundleSearch::resolve_load_path(const std::string& path,
                                                const PluginPlatform& platform) {
    const std::string normalized = PluginPaths::normalize(path);
    std::error_code ec;
    // Only an existing ".vst3" directory is searched. A plain file, another bundle type, or a
    // bundle with no modules comes back as its normalised path.
    if (fs::is_directory(normalized, ec) && PluginPaths::extension_of(normalized) == ".vst3") {
        const auto binaries = find_binaries(normalized, platform);
        if (!binaries.empty())
            return binaries.front();
    }
    return normalized;
}

}  // namespace tarvio
