// Where the program finds its catalogs, manual and speech worker: beside the
// executable (the build tree, a copied program folder) and installed under a
// prefix; and that an installed program never creates its catalog folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/app_paths.h"
#include "utils/i18n.h"
#include "utils/resource_paths.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using Layout = ResourcePaths::Layout;
using test::TempDir;

TEST(ResourcePaths, BuildTreeKeepsEverythingBesideTheExecutable) {
    const fs::path bin = std::getenv("TARVIO_BIN_DIR");
    const ResourcePaths paths(bin);
    EXPECT_EQ(paths.layout(), Layout::BesideExecutable);
    EXPECT_EQ(paths.locale_directory(), bin / "locale");
    EXPECT_EQ(paths.documentation_directory(), bin / "docs");
    EXPECT_EQ(paths.speech_worker(), bin / "prism_tts_worker");
    for (const char* language : {"de", "fr"}) {
        EXPECT_TRUE(
            fs::is_regular_file(paths.locale_directory() / language / "LC_MESSAGES" / "tarvio.mo"))
            << language;
    }
    EXPECT_TRUE(fs::is_regular_file(paths.speech_worker()));
}

TEST(ResourcePaths, LayoutFollowsTheFoldersAroundTheExecutable) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;  // made below the temporary root
        const char* program;               // the executable's folder
        Layout layout;
        const char* locale;
        const char* docs;
        const char* worker;
    };
    const Case cases[] = {
        {"installed under a prefix",
         {"usr/bin", "usr/share/tarvio/docs", "usr/share/locale", "usr/lib/tarvio"},
         "usr/bin",
         Layout::Installed,
         "usr/share/locale",
         "usr/share/tarvio/docs",
         "usr/lib/tarvio/prism_tts_worker"},
        {"installed, manual folder not there",
         {"opt/bin", "opt/share/tarvio"},
         "opt/bin",
         Layout::Installed,
         "opt/share/locale",
         "opt/share/tarvio/docs",
         "opt/lib/tarvio/prism_tts_worker"},
        {"a bin folder among other programs' files",
         {"usr/bin", "usr/share/locale", "usr/lib"},
         "usr/bin",
         Layout::BesideExecutable,
         "usr/bin/locale",
         "usr/bin/docs",
         "usr/bin/prism_tts_worker"},
        {"a copied program folder",
         {"tarvio/locale", "tarvio/docs"},
         "tarvio",
         Layout::BesideExecutable,
         "tarvio/locale",
         "tarvio/docs",
         "tarvio/prism_tts_worker"},
    };
    for (const auto& c : cases) {
        TempDir root("tarvio-resources");
        for (const auto& folder : c.folders)
            fs::create_directories(root.path() / folder);
        const ResourcePaths paths(root.path() / c.program);
        EXPECT_EQ(paths.layout(), c.layout) << c.name;
        EXPECT_EQ(paths.locale_directory(), root.path() / c.locale) << c.name;
        EXPECT_EQ(paths.documentation_directory(), root.path() / c.docs) << c.name;
        EXPECT_EQ(paths.speech_worker(), root.path() / c.worker) << c.name;
    }
}

TEST(ResourcePaths, InstalledProgramReadsCatalogsWithoutCreatingFolders) {
    TempDir root("tarvio-installed");
    fs::create_directories(root.path() / "bin");
    fs::create_directories(root.path() / "share/tarvio");
    const auto catalogs = root.path() / "share/locale/de/LC_MESSAGES";
    fs::create_directories(catalogs);
    fs::copy_file(fs::path(std::getenv("TARVIO_BIN_DIR")) / "locale/de/LC_MESSAGES/tarvio.mo",
                  catalogs / "tarvio.mo");
    fs::remove_all(root.path() / "share/locale/fr");

    AppPaths::override_program_directory(root.path() / "bin");
    EXPECT_EQ(get_locale_dir(), root.path() / "share/locale");
    I18n i18n("tarvio", "de");
    EXPECT_EQ(i18n.gettext("Error"), "Fehler");
    EXPECT_EQ(i18n.get_available_languages(), (std::vector<std::string>{"de", "en"}));
    EXPECT_FALSE(fs::exists(root.path() / "bin/locale"));

    // A catalog folder missing from an installation is not made either.
    fs::remove_all(root.path() / "share/locale");
    EXPECT_EQ(get_locale_dir(), root.path() / "share/locale");
    EXPECT_FALSE(fs::exists(root.path() / "share/locale"));
    AppPaths::override_program_directory({});
}

}  // namespace
}  // namespace tarvio
