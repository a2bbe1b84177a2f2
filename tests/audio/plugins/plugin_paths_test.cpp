// The path rules of plug-ins, as pure path logic on directory trees built
// in a temporary folder: accepted paths, normalisation, display names, the
// architecture table and the search for module files inside bundles
// (Windows, Linux and arm64 layouts can be checked on any machine).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/effects/plugin_slot_loader.h"
#include "audio/plugins/plugin_paths.h"
#include "audio/plugins/vst3_bundle_search.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;
using Os = PluginPlatform::Os;

// The third field is true for each 64-bit architecture here and false for the 32-bit ones (x86,
// i686). Several rows use different spellings of the same machine, so the tables below can be
// checked for each spelling.
const PluginPlatform kWindows64{Os::windows, "amd64", true};
const PluginPlatform kWindows32{Os::windows, "x86", false};
const PluginPlatform kWindowsArm{Os::windows, "arm64", true};
const PluginPlatform kLinux64{Os::linux, "x86_64", true};
const PluginPlatform kLinux32{Os::linux, "i686", false};
const PluginPlatform kLinuxArm{Os::linux, "aarch64", true};
const PluginPlatform kMac{Os::macos, "arm64", true};

// Creates the files (and their folders) under `root`.
void make_tree(const fs::path& root, const std::vector<std::string>& files) {
    // The parent folder is made before each write, so nested entries such as
    // "Contents/x64-win/Foo.vst3" get their folders. A bare name has `root` as its parent, and
    // create_directories also makes `root` if it is missing. Every file holds the same text,
    // "module", because only its path matters.
    for (const auto& file : files) {
        fs::create_directories((root / file).parent_path());
        write_file(root / file, "module");
    }
}

// The search returns absolute paths inside a fresh temporary folder. Making them relative to the
// bundle lets the expected lists be fixed strings. lexically_relative works on the text alone and
// never reads the disk.
std::vector<std::string> relative(const std::vector<std::string>& found, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(fs::path(f).lexically_relative(root).string());
    return out;
}

TEST(PluginPaths, SupportedPathsByKindAndExtension) {
    TempDir dir;
    // "Effect.VST3" and "Amp.component" are plain files, while "Echo.vst3" is a directory. The
    // cases below show that either kind is accepted, that the extension is matched in any case,
    // and that the path must exist: "Missing.vst3" is refused even though its name fits.
    make_tree(dir.path(), {"Effect.VST3", "Echo.vst3/Contents/x86_64-linux/Echo.so",
                           "Amp.component", "plugin.dll", "notes.txt"});
    // This is an empty bundle directory with no module inside it, yet it still counts as
    // supported. So is_supported looks only at the kind of path and its extension, not at what it
    // contains.
    fs::create_directories(dir / "Bundle.Component/");
    fs::create_directories(dir / "Folder");
    struct Case {
        std::string path;
        bool supported;
    } cases[] = {
        {(dir / "Effect.VST3").string(), true},       // a file, any case
        {(dir / "Echo.vst3").string(), true},         // a bundle directory
        {(dir / "Echo.vst3/").string(), true},        // trailing separator ignored
        {(dir / "Amp.component").string(), true},     // a file with the other extension
        {(dir / "Bundle.Component").string(), true},  // a bundle, any case
        {(dir / "plugin.dll").string(), false},
        {(dir / "notes.txt").string(), false},
        {(dir / "Folder").string(), false},
        {(dir / "Missing.vst3").string(), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PluginPaths::is_supported(c.path), c.supported) << c.path;
}

TEST(PluginPaths, NormalisationExpandsHomeAndMakesAbsolute) {
    const char* home = std::getenv("HOME");
    // If HOME is unset there is nothing to compare against, so the test stops here rather than
    // failing on every line.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(PluginPaths::normalize("~/plugins/Echo.vst3"),
              (fs::path(home) / "plugins/Echo.vst3").lexically_normal().string());
    EXPECT_EQ(PluginPaths::normalize("~"), fs::path(home).lexically_normal().string());
    EXPECT_EQ(PluginPaths::normalize(""), fs::current_path().string());
    EXPECT_EQ(PluginPaths::normalize("a/Echo.vst3/"),
              (fs::current_path() / "a/Echo.vst3").string());
    EXPECT_EQ(PluginPaths::normalize("/p/./x/../Echo.vst3"), "/p/Echo.vst3");
    // Only "~" on its own and "~/" are expanded from HOME. "~user" stays literal text and is made
    // absolute like any other relative path, as "a/Echo.vst3/" is above, which also loses its
    // trailing separator.
    EXPECT_EQ(PluginPaths::normalize("~user/x"), (fs::current_path() / "~user/x").string());
}

TEST(PluginPaths, DisplayNamePrefersTheAskedNameThenTheOwnName) {
    struct Case {
        std::string path, own, asked, expected;
    } cases[] = {
        {"/p/Echo.vst3", "Echo Pro", "Second", "Second"},
        {"/p/Echo.vst3", "Echo Pro", "", "Echo Pro"},
        {"/p/Echo.vst3/", "", "", "Echo"},
        {"/p/Amp.component", "", "", "Amp"},
        {"/p/Plain", "", "", "Plain"},
    };
    // The order of preference is: the asked name if it is not empty, then the plug-in's own name,
    // then the last path element with its extension removed. For example, "/p/Echo.vst3/" has its
    // trailing separator dropped first and then gives "Echo". A name without an extension, such as
    // "Plain", is kept whole.
    for (const auto& c : cases)
        EXPECT_EQ(PluginPaths::display_name(c.path, c.own, c.asked), c.expected) << c.path;
}

TEST(Vst3BundleSearch, ArchitectureTable) {
    using List = std::vector<std::string>;
    // On arm64, each table ends with the x86_64 folder as a fallback. The Linux "arm64" spelling
    // gives the same list as "aarch64". Each 32-bit platform gets the i386 and x86 folders, and
    // macOS has only the single "MacOS" folder.
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kWindowsArm),
              (List{"arm64-win", "x86_64-win"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kWindows64), (List{"x86_64-win", "x64-win"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kWindows32), (List{"i386-win", "x86-win"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kMac), (List{"MacOS"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kLinuxArm),
              (List{"aarch64-linux", "arm64-linux", "x86_64-linux"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences({Os::linux, "arm64", true}),
              (List{"aarch64-linux", "arm64-linux", "x86_64-linux"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kLinux64), (List{"x86_64-linux"}));
    EXPECT_EQ(Vst3BundleSearch::arch_dir_preferences(kLinux32), (List{"i386-linux", "x86-linux"}));
}

TEST(Vst3BundleSearch, FindsModulesByPlatformLayout) {
    struct Case {
        const char* what;
        PluginPlatform platform;
        std::vector<std::string> files;  // under Foo.vst3
        std::vector<std::string> expected;
    } cases[] = {
        {"windows 64-bit",
         kWindows64,
         {"Contents/x86_64-win/Foo.vst3", "Contents/x64-win/Foo.vst3"},
         {"Contents/x86_64-win/Foo.vst3", "Contents/x64-win/Foo.vst3"}},
        {"windows, only x64-win",
         kWindows64,
         {"Contents/x64-win/Foo.vst3"},
         {"Contents/x64-win/Foo.vst3"}},
        {"windows, only Resources", kWindows64, {"Contents/Resources/Foo.vst3"}, {}},
        {"windows arm64 before x86_64",
         kWindowsArm,
         {"Contents/x86_64-win/Foo.vst3", "Contents/arm64-win/Foo.vst3"},
         {"Contents/arm64-win/Foo.vst3", "Contents/x86_64-win/Foo.vst3"}},
        {"linux arm64 order",
         kLinuxArm,
         {"Contents/x86_64-linux/Foo.vst3", "Contents/arm64-linux/Foo.vst3",
          "Contents/aarch64-linux/Foo.vst3"},
         {"Contents/aarch64-linux/Foo.vst3", "Contents/arm64-linux/Foo.vst3",
          "Contents/x86_64-linux/Foo.vst3"}},
        {"linux arm64 without aarch64",
         kLinuxArm,
         {"Contents/x86_64-linux/Foo.vst3", "Contents/arm64-linux/Foo.vst3"},
         {"Contents/arm64-linux/Foo.vst3", "Contents/x86_64-linux/Foo.vst3"}},
        {"nested tree walk",
         kWindows64,
         {"Contents/x86_64-win/readme.txt", "Contents/x86_64-win/deep/er/Foo.vst3"},
         {"Contents/x86_64-win/deep/er/Foo.vst3"}},
        {"direct files sorted by code, any case, nested ignored when direct exist",
         kLinux64,
         {"Contents/x86_64-linux/b.VST3", "Contents/x86_64-linux/B.vst3",
          "Contents/x86_64-linux/a.vst3", "Contents/x86_64-linux/sub/z.vst3"},
         {"Contents/x86_64-linux/B.vst3", "Contents/x86_64-linux/a.vst3",
          "Contents/x86_64-linux/b.VST3"}},
        {"other directories after the table, by lower-cased name",
         kWindows64,
         {"Contents/x86_64-win/Foo.vst3", "Contents/zeta/Z.vst3", "Contents/Alpha/A.vst3",
          "Contents/Resources/R.vst3"},
         {"Contents/x86_64-win/Foo.vst3", "Contents/Alpha/A.vst3", "Contents/zeta/Z.vst3"}},
        {"no Contents", kWindows64, {"x86_64-win/Foo.vst3"}, {}},
        {"linux shared library is not a .vst3 file",
         kLinux64,
         {"Contents/x86_64-linux/Foo.so"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own temporary folder, so files from one case never show up in the
        // results of the next.
        TempDir dir;
        const fs::path bundle = dir / "Foo.vst3";
        make_tree(bundle, c.files);
        EXPECT_EQ(relative(Vst3BundleSearch::find_binaries(bundle.string(), c.platform), bundle),
                  c.expected);
    }
}

TEST(Vst3BundleSearch, LoadPathIsTheFirstModuleOrTheBundleItself) {
    TempDir dir;
    const fs::path win = dir / "Win.vst3";
    make_tree(win, {"Contents/x64-win/Win.vst3"});
    const fs::path linux_bundle = dir / "Lin.vst3";
    make_tree(linux_bundle, {"Contents/x86_64-linux/Lin.so"});
    // When modules are found, the first one in search order is the load path. When none are found
    // (the Linux bundle holds only an .so), the bundle itself is returned with its trailing
    // separator removed. "Effect.VST3" was never created in this folder, and its path comes back
    // unchanged.
    EXPECT_EQ(Vst3BundleSearch::resolve_load_path(win.string(), kWindows64),
              (win / "Contents/x64-win/Win.vst3").string());
    EXPECT_EQ(Vst3BundleSearch::resolve_load_path(linux_bundle.string() + "/", kLinux64),
              linux_bundle.string());
    EXPECT_EQ(Vst3BundleSearch::resolve_load_path((dir / "Effect.VST3").string(), kWindows64),
              (dir / "Effect.VST3").string());
}

TEST(PluginSlotLoader, WindowsBundleWithoutModuleIsRefusedByName) {
    TempDir dir;
    const fs::path bundle = dir / "Foo.vst3";
    make_tree(bundle, {"Contents/Resources/Foo.vst3"});
    // The loader returns a variant, and its string alternative holds the refusal message. Unlike
    // the Linux bundle above, which resolve_load_path handed back as itself, this Windows bundle
    // has only a Resources folder and is refused by a message that names the bundle.
    const auto result = PluginSlotLoader(48000, kWindows64).load(bundle.string(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result),
              "No loadable plugin binary found in bundle: " + bundle.string());
}

}  // namespace
}  // namespace tarvio
