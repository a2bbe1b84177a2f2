// Translations: the shipped catalogs, the null catalog, plural forms, system
// language detection, the list of available languages and damaged catalogs.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "utils/app_paths.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

const char* const NOT_FOUND = "Project file not found: {}";

fs::path bin_dir() {
    return std::getenv("TARVIO_BIN_DIR");
}
fs::path fixture_catalog(const std::string& lang) {
    return fs::path(std::getenv("TARVIO_TEST_DIR")) / "fixtures" / lang / "LC_MESSAGES" /
           "tarvio.mo";
}

/// A program directory of its own, with catalogs copied in as needed.
class ProgramDir {
  public:
    ProgramDir() { AppPaths::override_program_directory(dir_.path()); }
    ~ProgramDir() { AppPaths::override_program_directory({}); }

    void add_catalog(const std::string& lang, const fs::path& mo) {
        auto target = dir_.path() / "locale" / lang / "LC_MESSAGES";
        fs::create_directories(target);
        fs::copy_file(mo, target / "tarvio.mo", fs::copy_options::overwrite_existing);
    }
    void add_catalog_bytes(const std::string& lang, const std::string& bytes) {
        auto target = dir_.path() / "locale" / lang / "LC_MESSAGES";
        fs::create_directories(target);
        write_file(target / "tarvio.mo", bytes);
    }
    const fs::path& path() const { return dir_.path(); }

  private:
    TempDir dir_{"tarvio-program"};
};

/// Sets the four language variables for one test and restores them after.
class LanguageEnvironment {
  public:
    static constexpr const char* NAMES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    LanguageEnvironment() {
        for (const char* name : NAMES) {
            if (const char* value = std::getenv(name))
                saved_[name] = value;
        }
    }
    ~LanguageEnvironment() {
        for (const char* name : NAMES) {
            auto it = saved_.find(name);
            if (it == saved_.end()) {
                unsetenv(name);
            } else {
                setenv(name, it->second.c_str(), 1);
            }
        }
    }
    void set(const char* language, const char* lc_all, const char* lc_messages, const char* lang) {
        const char* values[] = {language, lc_all, lc_messages, lang};
        for (int i = 0; i < 4; ++i) {
            if (values[i]) {
                setenv(NAMES[i], values[i], 1);
            } else {
                unsetenv(NAMES[i]);
            }
        }
    }

  private:
    std::map<std::string, std::string> saved_;
};

TEST(I18n, ShippedCatalogsTranslateTheEntryPointTexts) {
    AppPaths::override_program_directory(bin_dir());
    const std::string invalid = "Invalid project file format: {}\nExpected .tvpj file.";
    struct Case {
        const char* language;
        std::string message, translation;
    };
    const Case cases[] = {
        {"de", NOT_FOUND, "Projektdatei nicht gefunden: {}"},
        {"de", "Error", "Fehler"},
        {"de", invalid, "Ungültiges Format der Projektdatei: {}\nErwartet wird eine .tvpj-Datei."},
        {"fr", NOT_FOUND, "Fichier de projet introuvable : {}"},
        {"fr", "Error", "Erreur"},
        {"en", NOT_FOUND, NOT_FOUND},
        {"de", "A text no catalog has", "A text no catalog has"},
        {"de", "", ""},
    };
    for (const auto& c : cases) {
        I18n i18n("tarvio", c.language);
        EXPECT_EQ(i18n.language(), c.language);
        EXPECT_EQ(i18n.gettext(c.message), c.translation) << c.language << ": " << c.message;
    }
    EXPECT_EQ(I18n("tarvio", "de").locale_dir(), bin_dir() / "locale");
    AppPaths::override_program_directory({});
}

TEST(I18n, NullCatalogReturnsTextsUnchanged) {
    ProgramDir program;
    for (const char* language : {"xx", "de-DE", "en"}) {
        I18n i18n("tarvio", language);
        EXPECT_TRUE(i18n.translation()->empty()) << language;
        EXPECT_EQ(i18n.gettext("Error"), "Error");
        EXPECT_EQ(i18n.ngettext("{} deck", "{} decks", 1), "{} deck");
        EXPECT_EQ(i18n.ngettext("{} deck", "{} decks", 0), "{} decks");
        EXPECT_EQ(i18n.ngettext("{} deck", "{} decks", 2), "{} decks");
    }
}

TEST(I18n, GermanRegionCodeFindsNoCatalog) {
    // The catalog language is used as configured: de-DE is not de.
    ProgramDir program;
    program.add_catalog("de", bin_dir() / "locale/de/LC_MESSAGES/tarvio.mo");
    I18n i18n("tarvio", "de-DE");
    EXPECT_EQ(i18n.language(), "de-DE");
    EXPECT_EQ(i18n.gettext("Error"), "Error");
    i18n.set_language("de");
    EXPECT_EQ(i18n.gettext("Error"), "Fehler");
}

TEST(I18n, PluralFormsFollowTheCatalogRule) {
    ProgramDir program;
    program.add_catalog("pl", fixture_catalog("pl"));
    I18n i18n("tarvio", "pl");
    EXPECT_EQ(i18n.gettext("Error"), "Błąd");
    struct Case {
        unsigned long n;
        const char* text;
    };
    for (const Case& c :
         {Case{1, "{} deck pl0"}, Case{2, "{} decki pl1"}, Case{5, "{} decków pl2"},
          Case{22, "{} decki pl1"}, Case{12, "{} decków pl2"}, Case{0, "{} decków pl2"}}) {
        EXPECT_EQ(i18n.ngettext("{} deck", "{} decks", c.n), c.text) << c.n;
    }
    // A plural text the catalog lacks falls back to the English rule.
    EXPECT_EQ(i18n.ngettext("{} file", "{} files", 1), "{} file");
    EXPECT_EQ(i18n.ngettext("{} file", "{} files", 5), "{} files");
}

TEST(I18n, ModuleFunctionsUseTheCurrentInstance) {
    ProgramDir program;
    program.add_catalog("fr", bin_dir() / "locale/fr/LC_MESSAGES/tarvio.mo");
    program.add_catalog("pl", fixture_catalog("pl"));
    auto fr = initialize_i18n("tarvio", "fr");
    EXPECT_EQ(get_i18n(), fr);
    EXPECT_EQ(_("Error"), "Erreur");
    initialize_i18n("tarvio", "pl");
    EXPECT_EQ(ngettext("{} deck", "{} decks", 3), "{} decki pl1");
    EXPECT_EQ(_("Error"), "Błąd");
    initialize_i18n("tarvio", "en");
    EXPECT_EQ(_("Error"), "Error");
}

TEST(I18n, SystemLanguageDetection) {
    LanguageEnvironment env;
    struct Case {
        const char *language, *lc_all, *lc_messages, *lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de"},
        {"de:en", nullptr, nullptr, "fr_FR.UTF-8", "de"},
        {":fr:de", nullptr, nullptr, nullptr, "fr"},
        {"", "fr_CA.UTF-8", nullptr, "de_DE", "fr"},
        {nullptr, "", "it_IT@euro", "de_DE", "it"},
        {nullptr, nullptr, nullptr, "C", "c"},
        {nullptr, nullptr, nullptr, "POSIX", "c"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "c"},
        {nullptr, nullptr, nullptr, "german", "de"},
        {nullptr, nullptr, nullptr, "FR_fr", "fr"},
        {nullptr, nullptr, nullptr, "ast_ES.UTF-8", "ast"},
        {nullptr, nullptr, nullptr, nullptr, "en"},  // the test runs in the C locale
        {"", "", "", "", "en"},
    };
    for (const auto& c : cases) {
        env.set(c.language, c.lc_all, c.lc_messages, c.lang);
        EXPECT_EQ(I18n::_get_system_language(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
            << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
    }
    env.set(nullptr, nullptr, nullptr, "fr_FR.UTF-8");
    for (auto value : {std::optional<std::string>(), std::optional<std::string>(""),
                       std::optional<std::string>("system")}) {
        EXPECT_EQ(I18n::_normalize_language(value), "fr");
    }
    EXPECT_EQ(I18n::_normalize_language("de_DE"), "de_DE");
}

TEST(I18n, AvailableLanguagesListFoldersWithACatalog) {
    ProgramDir program;
    program.add_catalog("fr", bin_dir() / "locale/fr/LC_MESSAGES/tarvio.mo");
    program.add_catalog("de", bin_dir() / "locale/de/LC_MESSAGES/tarvio.mo");
    program.add_catalog("it", fixture_catalog("it"));
    program.add_catalog("en", fixture_catalog("it"));                  // no duplicate "en"
    fs::create_directories(program.path() / "locale/es/LC_MESSAGES");  // no catalog in it
    write_file(program.path() / "locale/README", "not a language");
    I18n i18n("tarvio", "it");
    EXPECT_EQ(i18n.get_available_languages(), (std::vector<std::string>{"de", "en", "fr", "it"}));
    EXPECT_EQ(i18n.gettext("Error"), "Errore");
    EXPECT_EQ(I18n("other", "it").get_available_languages(), std::vector<std::string>{"en"});
}

TEST(I18n, LocaleDirectoryIsCreatedBesideTheProgram) {
    ProgramDir program;
    EXPECT_EQ(get_locale_dir(), program.path() / "locale");
    EXPECT_TRUE(fs::is_directory(program.path() / "locale"));
    EXPECT_EQ(I18n("tarvio", "de").get_available_languages(), std::vector<std::string>{"en"});
}

TEST(I18n, LanguageCodeCannotReachOutsideTheLocaleFolder) {
    ProgramDir program;
    auto outside = program.path() / "outside" / "LC_MESSAGES";
    fs::create_directories(outside);
    fs::copy_file(fixture_catalog("it"), outside / "tarvio.mo");
    for (const char* language : {"../outside", "/etc", ".."}) {
        EXPECT_EQ(I18n("tarvio", language).gettext("Error"), "Error") << language;
    }
}

TEST(I18n, DamagedCatalogWarnsAndFallsBackToEnglish) {
    configure_logging("INFO", true, false);
    std::string good = read_file(bin_dir() / "locale/de/LC_MESSAGES/tarvio.mo");
    ASSERT_GT(good.size(), 40u);
    auto with_word = [&good](std::size_t offset, std::uint32_t value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    struct Case {
        const char* language;
        std::string bytes;
    };
    const Case cases[] = {
        {"xa", ""},
        {"xb", "this is not a catalog at all"},
        {"xc", good.substr(0, 30)},         // tables cut off
        {"xd", with_word(0, 0x12345678)},   // magic number
        {"xe", with_word(16, 0xfffffff0)},  // translation table far outside
        {"xf", with_word(8, 0x7fffffff)},   // more entries than the file holds
        {"xg", with_word(4, 0x00020000)},   // unknown major revision
    };
    ProgramDir program;
    for (const auto& c : cases) {
        program.add_catalog_bytes(c.language, c.bytes);
        I18n i18n("tarvio", c.language);
        EXPECT_EQ(i18n.gettext("Error"), "Error") << c.language;
        std::string expected = std::string("WARNING - Critical failure loading translation for '") +
                               c.language + "': ";
        EXPECT_NE(read_file(get_log_path()).find(expected), std::string::npos) << c.language;
    }
}

}  // namespace
}  // namespace tarvio
