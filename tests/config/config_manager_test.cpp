// The settings store: first run, loading, typed getters, the deck count,
// the recent list, saving and its failures.
#include <csignal>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "config/config_manager.h"
#include "config/defaults.h"
#include "config/ini_document.h"
#include "config/credentials/memory_credential_store.h"
#include "config/settings_folder_error.h"
#include "config_test_support.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using test::LogWatch;
using test::SettingsHome;

// Each test gets its own SettingsHome, which points HOME and the program directory at fresh
// temporary folders and starts logging, plus one in-memory credential store. Every ConfigManager
// built in a test therefore reads and writes only that test's private folder.
class ConfigManagerTest : public testing::Test {
  protected:
    // Builds a new manager over the shared credential store on each call. Building one loads the
    // file, or writes it on a first run, so a second call stands in for the next start of the
    // program.
    ConfigManager make() { return ConfigManager(store_); }

    // Its destructor puts HOME and the program directory back, so the redirect lasts exactly as
    // long as the test.
    SettingsHome home_;
    // Shared so that several managers in one test, such as one built only to check what was saved,
    // all use the same credential store.
    std::shared_ptr<MemoryCredentialStore> store_ = std::make_shared<MemoryCredentialStore>();
};

// A first run writes config.ini with every default except the login; a second start reads that
// file without rewriting it and finds every default in it.
TEST_F(ConfigManagerTest, TheFirstRunFileReadsBackAsEveryDefault) {
    auto first = make();
    EXPECT_EQ(first.config_path(), home_.config_file());
    EXPECT_EQ(first.get_recent_files(), std::vector<std::string>{});
    // Captured so the second start can be checked to leave the file byte for byte as written.
    const std::string written = home_.config_text();

    // The next start reads the file as it stands and finds every default
    // in it; the login is never written there.
    auto next = make();
    EXPECT_EQ(home_.config_text(), written);
    // Counts the keys the file should hold: every DEFAULT_CONFIG entry except the Streaming login.
    // An extra key, or the login itself, would make the parsed key count exceed this number.
    std::size_t defaults = 0;
    for (const auto& section : DEFAULT_CONFIG) {
        for (const auto& setting : section.settings) {
            // The login is the one default that get reports as absent (nullopt), because it lives
            // in the credential store and not in the file.
            const bool login = std::string_view(section.name) == "Streaming" &&
                               std::string_view(setting.key) == "credentials";
            EXPECT_EQ(next.get(section.name, setting.key),
                      login ? std::nullopt : std::optional<std::string>(setting.value))
                << section.name << " " << setting.key;
            defaults += login ? 0 : 1;
        }
    }
    // Nothing but the defaults is in it.
    const IniDocument document = IniDocument::parse(written);
    // Counts entries in the text captured before the second start, so the check covers what the
    // first run wrote.
    std::size_t keys = 0;
    for (const auto& section : document.sections())
        keys += section.entries.size();
    EXPECT_EQ(keys, defaults);
}

TEST_F(ConfigManagerTest, AReadableFileIsTakenUnchanged) {
    // The text holds a section outside the defaults, a key spelled Buffer_Size, and a value with a
    // percent sign, all of which must read back as written.
    const std::string text = "[Audio]\nBuffer_Size = 1024\n\n[Custom]\nnote = 50% off\n";
    home_.write_config(text);
    auto cfg = make();
    EXPECT_EQ(home_.config_text(), text);  // nothing written at start
    // The lookup uses buffer_size while the file says Buffer_Size, so key matching ignores case.
    EXPECT_EQ(cfg.getint("Audio", "buffer_size", 2048), 1024);
    EXPECT_EQ(cfg.getint("Audio", "sample_rate", 44100), 44100);  // missing keys stay missing
    EXPECT_EQ(cfg.get("Custom", "note"), "50% off");
    // General/language has a default, yet get finds nothing: a file that loads is used as it
    // stands, with no defaults merged in.
    EXPECT_EQ(cfg.get("General", "language"), std::nullopt);
    EXPECT_EQ(cfg.get("General", "language", "system"), "system");
    // The file has no deck_count key, so the getter gives 10.
    EXPECT_EQ(cfg.get_deck_count(), 10);
}

// In each case a valid RecentFiles entry is read before the parse fails. The manager must log
// exactly one error, fall back to defaults, and still keep the keys read before the failure.
TEST_F(ConfigManagerTest, AnUnreadableFileGivesDefaultsAndOneErrorLine) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"duplicated section", "[RecentFiles]\nfile_1 = /a.wav\n[General]\n[General]\n"},
        {"duplicated key", "[RecentFiles]\nfile_1 = /a.wav\n[General]\ntheme = dark\ntheme = x\n"},
        {"garbage line", "[RecentFiles]\nfile_1 = /a.wav\n[General]\nwhat is this\n"},
    };
    for (const auto& c : cases) {
        // A fresh SettingsHome per case; its destructor returns HOME to the fixture's folder.
        SettingsHome home;
        home.write_config(c.text);
        // Started before the manager exists, so the count covers only the load.
        LogWatch log;
        ConfigManager cfg(store_);
        EXPECT_EQ(log.count("- ERROR - Error loading config: "), 1u) << c.name << log.text();
        EXPECT_EQ(log.count(". Using defaults.\n"), 1u) << c.name;
        EXPECT_EQ(home.config_text(), c.text) << c.name;  // replaced only by the next save
        EXPECT_EQ(cfg.get("General", "theme"), "system") << c.name;
        EXPECT_EQ(cfg.get("Audio", "sample_rate"), "48000") << c.name;
        // Keys outside the defaults read before the error stay.
        EXPECT_EQ(cfg.get_recent_files(), std::vector<std::string>{"/a.wav"}) << c.name;
        // Saving after a failed load must write text that parses, so neither the duplicate section
        // nor the duplicate key nor the garbage line is written back.
        cfg.save();
        EXPECT_NO_THROW(IniDocument::parse(home.config_text())) << c.name;
    }
    // A key before the first section: nothing was read at all.
    home_.write_config("deck_count = 3\n[General]\n");
    LogWatch log;
    auto cfg = make();
    EXPECT_EQ(log.count("Error loading config: "), 1u);
    EXPECT_EQ(cfg.get_deck_count(), 10);
}

TEST_F(ConfigManagerTest, AFileThatCannotBeReadIsLoggedAndDefaultsUsed) {
    // A directory at the settings file's path cannot be read as a file, so the load fails and
    // defaults are used.
    fs::create_directories(home_.config_file());  // a folder named config.ini
    LogWatch log;
    auto cfg = make();
    EXPECT_EQ(log.count("Error loading config: "), 1u) << log.text();
    EXPECT_EQ(cfg.get("General", "language"), "system");
}

TEST_F(ConfigManagerTest, ASpecialFileInPlaceOfTheSettingsIsNotReadAndDefaultsAreUsed) {
    // Each special file is placed in its own fresh home, and each must be refused with that file's
    // reason text.
    for (const auto& special : test::special_settings_files()) {
        SCOPED_TRACE(special.name);
        SettingsHome home;
        fs::create_directories(home.folder());
        special.make(home.config_file());
        // Taken before the manager exists. fs::status follows symlinks, so for the link cases this
        // is the permissions of the target.
        const auto permissions = fs::status(home.config_file()).permissions();
        LogWatch log;
        ConfigManager cfg(store_);
        // Checked only when the path is not a regular file; the 4 MiB case is a regular file and
        // is skipped. The load must not change the permissions of the target, even though loading
        // tightens the permissions of a real settings file.
        if (!fs::is_regular_file(home.config_file())) {
            EXPECT_EQ(fs::status(home.config_file()).permissions(), permissions)
                << "what the link points to keeps its permissions";
        }
        EXPECT_EQ(log.count("Error loading config: "), 1u) << log.text().substr(0, 400);
        // For example "not a regular file. Using defaults." for the folder, pipe and link cases.
        EXPECT_EQ(log.count(std::string(special.reason) + ". Using defaults."), 1u);
        EXPECT_EQ(cfg.get("General", "theme"), "system");
    }
}

// Whole numbers outside the range are clamped without a warning; text that is not a whole number
// gives the default 10 and one warning.
TEST_F(ConfigManagerTest, DeckCountIsClampedIntoItsRange) {
    struct Case {
        const char* line;  // the deck_count line, or empty for none
        int expected;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"deck_count = 0", 1, false},     {"deck_count = -5", 1, false},
        {"deck_count = 500", 128, false}, {"", 10, false},
        {"deck_count = 64", 64, false},   {"deck_count = 1", 1, false},
        {"deck_count = 128", 128, false}, {"deck_count = twelve", 10, true},
        {"deck_count = ", 10, true},      {"deck_count = 12.5", 10, true},
    };
    for (const auto& c : cases) {
        SettingsHome home;
        // An empty line leaves "[General]\n\n" with no deck_count key at all, so the result is 10
        // with no warning.
        home.write_config(std::string("[General]\n") + c.line + "\n");
        ConfigManager cfg(store_);
        // Started after construction, so any warning counted comes from get_deck_count and not
        // from the load.
        LogWatch log;
        // Worked through the table: 500 gives 128, 0 and -5 give 1, "12.5" and "twelve" give 10
        // with a warning.
        EXPECT_EQ(cfg.get_deck_count(), c.expected) << c.line;
        EXPECT_EQ(log.count("WARNING - Setting [General] deck_count does not read as"),
                  c.warns ? 1u : 0u)
            << c.line << log.text();
    }
}

TEST_F(ConfigManagerTest, MalformedValuesGiveTheFallbackAndOneWarning) {
    home_.write_config(
        "[Streaming]\nport = \nqueue_blocks = many\npublic = perhaps\n"
        "ffmpeg_close_timeout = soon\nreconnect_wait = 5\n");
    auto cfg = make();
    // Started after the load, so only warnings from the getters below are counted.
    LogWatch log;
    EXPECT_EQ(cfg.getint("Streaming", "port", 8000), 8000);
    // The key is asked for in capitals, yet the warning names it queue_blocks.
    EXPECT_EQ(cfg.getint("Streaming", "QUEUE_BLOCKS", 128), 128);
    EXPECT_EQ(cfg.getboolean("Streaming", "public", true), true);
    EXPECT_DOUBLE_EQ(cfg.getfloat("Streaming", "ffmpeg_close_timeout", 5.0), 5.0);
    // "5" is a well-formed real number, so it reads as 5.0 with no warning. That is why five reads
    // give four warnings.
    EXPECT_DOUBLE_EQ(cfg.getfloat("Streaming", "reconnect_wait", 1.0), 5.0);
    std::string text = log.text();
    EXPECT_EQ(log.count(" - WARNING - "), 4u) << text;
    for (const char* needle :
         {"[Streaming] port does not read as a whole number; using 8000",
          "[Streaming] queue_blocks does not read as a whole number; using 128",
          "[Streaming] public does not read as a switch; using True",
          "[Streaming] ffmpeg_close_timeout does not read as a real number; using 5.0"})
        EXPECT_EQ(log.count(needle), 1u) << needle << "\n" << text;
    // The warning names the key and the fallback but never the bad value.
    EXPECT_EQ(text.find("many"), std::string::npos);  // values are not logged
}

// Range checks happen when a value is read: an out-of-range number gives the fallback and one
// warning containing "is not", while the file keeps the number that was written.
TEST_F(ConfigManagerTest, NumbersOutsideTheirRangeGiveTheFallbackAndOneWarning) {
    struct Case {
        const char* section;
        const char* line;
        double fallback;
        double expected;
        bool warns;
    };
    // buffer_size accepts 64, 512 and 16384 and rejects -1, 32, 1000 and 10^9. tts_volume -1,
    // track_end_warning_seconds 0 and dead_air_level_db -120 are accepted without a warning.
    const std::vector<Case> cases = {
        {"Audio", "buffer_size = -1", 2048, 2048, true},
        {"Audio", "buffer_size = 1000000000", 2048, 2048, true},
        {"Audio", "buffer_size = 1000", 2048, 2048, true},  // not a power of two
        {"Audio", "buffer_size = 32", 2048, 2048, true},
        {"Audio", "buffer_size = 64", 2048, 64, false},
        {"Audio", "buffer_size = 16384", 2048, 16384, false},
        {"Audio", "buffer_size = 512", 2048, 512, false},
        {"Audio", "sample_rate = 1000000000", 44100, 44100, true},
        {"Audio", "sample_rate = 7999", 44100, 44100, true},
        {"Audio", "sample_rate = 96000", 44100, 96000, false},
        {"Audio", "loudness_target_lufs = -60", -23, -23, true},
        {"Audio", "loudness_target_lufs = -4.5", -23, -23, true},
        {"Audio", "loudness_target_lufs = -16", -23, -16, false},
        {"Audio", "loudness_max_gain_db = -3", 12, 12, true},
        {"Audio", "true_peak_ceiling_dbtp = 0.5", -1, -1, true},
        {"Audio", "true_peak_ceiling_dbtp = -2", -1, -2, false},
        {"Streaming", "port = 70000", 8000, 8000, true},
        {"Streaming", "port = 0", 8000, 8000, true},
        {"Streaming", "port = 65535", 8000, 65535, false},
        {"Automation", "crossfade_duration = 1e308", 2.0, 2.0, true},
        {"Automation", "crossfade_duration = -1", 2.0, 2.0, true},
        {"Recent", "max_recent_items = 9223372036854775807", 10, 10, true},
        {"TTS", "tts_volume = -1", -1, -1, false},
        {"TTS", "tts_rate = 101", 0, 0, true},
        {"Presenter", "track_end_warning_seconds = -1", 10, 10, true},
        {"Presenter", "track_end_warning_seconds = 0", 10, 0, false},
        {"Presenter", "dead_air_seconds = 86400", 8, 8, true},
        {"Presenter", "dead_air_level_db = 3", -50, -50, true},
        {"Presenter", "dead_air_level_db = -120", -50, -120, false},
    };
    for (const auto& c : cases) {
        SettingsHome home;
        home.write_config(std::string("[") + c.section + "]\n" + c.line + "\n");
        ConfigManager cfg(store_);
        const std::string line = c.line;
        // The key is the text before the first space; for example "buffer_size = -1" gives
        // "buffer_size".
        const std::string key = line.substr(0, line.find(' '));
        LogWatch log;
        // Real-valued keys go through getfloat. The others go through getint, with the fallback
        // cast to int64; every fallback in the table is a whole number.
        const bool real = key == "crossfade_duration" || key.starts_with("loudness_") ||
                          key == "true_peak_ceiling_dbtp";
        const double value = real ? cfg.getfloat(c.section, key, c.fallback)
                                  : static_cast<double>(cfg.getint(
                                        c.section, key, static_cast<std::int64_t>(c.fallback)));
        EXPECT_EQ(value, c.expected) << c.line;
        EXPECT_EQ(
            log.count(" - WARNING - Setting [" + std::string(c.section) + "] " + key + " is not "),
            c.warns ? 1u : 0u)
            << c.line << log.text();
        // The load never rewrites an out-of-range value.
        EXPECT_EQ(home.config_text().find(c.line) != std::string::npos, true)
            << "the file keeps what was written: " << c.line;
    }
}

TEST_F(ConfigManagerTest, AnOversizedFileIsNotReadAndDefaultsAreUsed) {
    std::string text = "[General]\ntheme = dark\n[Filler]\n";
    // Each added line is about 70 bytes, and the loop stops once the text passes 4u << 20 =
    // 4194304 bytes, leaving the file just over the limit.
    for (int i = 0; text.size() <= (4u << 20); ++i)
        text += "key_" + std::to_string(i) + " = " + std::string(60, 'x') + "\n";
    home_.write_config(text);
    LogWatch log;
    auto cfg = make();
    EXPECT_EQ(log.count("Error loading config: "), 1u) << log.text().substr(0, 400);
    EXPECT_EQ(log.count("larger than 4 MiB. Using defaults."), 1u);
    EXPECT_EQ(cfg.get("General", "theme"), "system");
}

TEST_F(ConfigManagerTest, TheSettingsFolderAndFileAreTheOwnersAlone) {
    namespace fs = std::filesystem;
    const auto owner_rw = fs::perms::owner_read | fs::perms::owner_write;
    // A file from an older version, readable by everyone, in an open folder.
    home_.write_config("[General]\ntheme = dark\n");
    // The file is made readable by group and others and the folder open to all, as an older
    // version might have left them. The load must tighten these to 0600 for the file and 0700 for
    // the folder.
    fs::permissions(home_.config_file(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(home_.config_file().parent_path(), fs::perms::all);
    auto cfg = make();
    EXPECT_EQ(fs::status(home_.config_file()).permissions() & fs::perms::all, owner_rw);
    EXPECT_EQ(fs::status(home_.config_file().parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    cfg.set("General", "theme", "light");
    cfg.save();  // the replacement is private from its first byte
    EXPECT_EQ(fs::status(home_.config_file()).permissions() & fs::perms::all, owner_rw);
    EXPECT_EQ(cfg.get("General", "theme"), "light");
}

// Each set overload stores a text form that the typed getters read back after a save and a fresh
// load.
TEST_F(ConfigManagerTest, SetStoresTextFormsThatReadBack) {
    {
        auto cfg = make();
        cfg.set("Automation", "crossfade_enabled", false);
        cfg.set("Automation", "crossfade_duration", 2.5);
        // Written as switch_interval, so set lowers the case of the key.
        cfg.set("Automation", "Switch_Interval", 15);
        cfg.set("Audio", "sample_rate", std::int64_t{44100});
        cfg.set("Streaming", "name", "100% Live");
        // The embedded newline is checked only by reading it back after the reload, not by how it
        // appears in the file.
        cfg.set("Streaming", "description", std::string("line one\nline two"));
        // A section absent from the file is added, and the test expects it written as
        // "[New]\nvolume = 0.8" followed by a blank line.
        cfg.set("New", "volume", 0.8);
        // Stored as an empty value and written as "theme = ".
        cfg.set("General", "theme", "");
        EXPECT_EQ(cfg.get("General", "theme", "fallback"), "");  // empty is not missing
        cfg.save();
    }
    std::string text = home_.config_text();
    for (const char* line : {"\ncrossfade_enabled = False\n", "\ncrossfade_duration = 2.5\n",
                             "\nswitch_interval = 15\n", "\nsample_rate = 44100\n",
                             "\nname = 100% Live\n", "\ntheme = \n", "\n[New]\nvolume = 0.8\n\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // The block above ended, so this manager reads only what the save wrote.
    auto cfg = make();
    EXPECT_FALSE(cfg.getboolean("Automation", "crossfade_enabled", true));
    EXPECT_DOUBLE_EQ(cfg.getfloat("Automation", "crossfade_duration"), 2.5);
    EXPECT_EQ(cfg.get("Streaming", "name"), "100% Live");
    EXPECT_EQ(cfg.get("Streaming", "description"), "line one\nline two");
    EXPECT_EQ(cfg.getfloat("New", "volume"), 0.8);
}

TEST_F(ConfigManagerTest, RecentList) {
    // Gives "/music/N.wav" for N from `from` to `to` inclusive; for example files(1,3) gives
    // 1.wav, 2.wav and 3.wav.
    auto files = [](int from, int to) {
        std::vector<std::string> v;
        for (int i = from; i <= to; ++i)
            v.push_back("/music/" + std::to_string(i) + ".wav");
        return v;
    };
    auto cfg = make();
    // An empty path is ignored, and no RecentFiles section is created for it.
    cfg.add_recent_file("");
    EXPECT_FALSE(cfg.config().has_section("RecentFiles"));

    // Each added path goes to the top. Adding 11 down to 1 leaves 1 to 10, and 11, the first one
    // added, is dropped as the oldest.
    for (int i = 11; i >= 1; --i)
        cfg.add_recent_file("/music/" + std::to_string(i) + ".wav");
    EXPECT_EQ(cfg.get_recent_files(), files(1, 10));  // the eleventh dropped the oldest
    // The RecentFiles section is appended after all other sections.
    EXPECT_EQ(cfg.config().section_names().back(), "RecentFiles");

    cfg.add_recent_file("/music/5.wav");  // moves to the top, no duplicate
    std::vector<std::string> expected = {"/music/5.wav"};
    for (auto& f : files(1, 10))
        if (f != "/music/5.wav")
            expected.push_back(f);
    EXPECT_EQ(cfg.get_recent_files(), expected);
    // A new manager reads the file, which shows that add_recent_file saved without an explicit
    // save.
    EXPECT_EQ(ConfigManager(store_).get_recent_files(), expected);  // saved at once

    // Lowering the limit shortens what is read at once, before any add; the next add then keeps
    // only 3 entries.
    cfg.set("Recent", "max_recent_items", 3);
    EXPECT_EQ(cfg.get_recent_files(),
              (std::vector<std::string>{expected.begin(), expected.begin() + 3}));
    cfg.add_recent_file("http://radio.example/live");
    EXPECT_EQ(cfg.config().entries("RecentFiles")->size(), 3u);
    EXPECT_EQ(cfg.get_recent_files(), (std::vector<std::string>{"http://radio.example/live",
                                                                "/music/5.wav", "/music/1.wav"}));

    std::string before = home_.config_text();
    // Removing a path that is not in the list leaves the file untouched.
    cfg.remove_recent_file("/not/in/list.wav");
    EXPECT_EQ(home_.config_text(), before);
    cfg.remove_recent_file("/music/5.wav");
    EXPECT_EQ(ConfigManager(store_).get_recent_files(),
              (std::vector<std::string>{"http://radio.example/live", "/music/1.wav"}));

    // Clearing keeps an empty section, which is written as "[RecentFiles]" followed by a blank
    // line.
    cfg.clear_recent_files();
    EXPECT_TRUE(cfg.get_recent_files().empty());
    EXPECT_TRUE(cfg.config().entries("RecentFiles")->empty());
    EXPECT_NE(home_.config_text().find("[RecentFiles]\n\n"), std::string::npos);
}

TEST_F(ConfigManagerTest, RecentListSkipsGapsEmptyEntriesAndPositionsBeyondTheLimit) {
    // Only keys named file_N with N from 1 to max_recent_items and a non-empty value are read, in
    // order of N. So file_5 (beyond 4), the empty file_2, file_x and file_03 are all skipped.
    home_.write_config(
        "[Recent]\nmax_recent_items = 4\n[RecentFiles]\nfile_3 = /c\nfile_1 = /a\nfile_2 = \n"
        "file_5 = /e\nfile_x = /x\nfile_03 = /z\n");
    auto cfg = make();
    EXPECT_EQ(cfg.get_recent_files(), (std::vector<std::string>{"/a", "/c"}));
    // Adding rewrites the section as consecutive file_1 to file_3 and drops the skipped keys.
    cfg.add_recent_file("/new");
    EXPECT_EQ(
        *cfg.config().entries("RecentFiles"),
        (std::vector<IniDocument::Entry>{{"file_1", "/new"}, {"file_2", "/a"}, {"file_3", "/c"}}));
}

TEST_F(ConfigManagerTest, TheRecentListHoldsNoTextTooLongToBeASource) {
    // 8192 characters is accepted as an entry; the roughly 1 MiB URLs below are refused and never
    // reach the list or the file.
    const std::string longest(8192, 'a');
    const std::string too_long = "http://radio.example/" + std::string(1 << 20, 'x');
    auto cfg = make();
    cfg.set("General", "deck_count", 24);
    for (int i = 0; i < 5; ++i)
        cfg.add_recent_file(too_long + std::to_string(i));
    cfg.add_recent_file(longest);
    cfg.add_recent_file("/music/a.wav");
    EXPECT_EQ(cfg.get_recent_files(), (std::vector<std::string>{"/music/a.wav", longest}));
    // With the long entries refused, the saved file stays under 16 KiB.
    EXPECT_LT(home_.config_text().size(), 16u * 1024);

    // A file written by an older version keeps its settings; the long entry
    // is left out of the list.
    home_.write_config("[General]\ndeck_count = 24\n[RecentFiles]\nfile_1 = " + too_long +
                       "\nfile_2 = /music/b.wav\n");
    auto old = make();
    EXPECT_EQ(old.get_deck_count(), 24);
    EXPECT_EQ(old.get_recent_files(), std::vector<std::string>{"/music/b.wav"});
}

// A save whose text would exceed 4 MiB leaves the readable file alone, logs one error, and calls
// on_save_refused once with a message naming the largest setting.
TEST_F(ConfigManagerTest, SettingsTooLargeToReadBackAreNotWrittenAndTheUserIsTold) {
    auto cfg = make();
    cfg.set("General", "deck_count", 24);
    cfg.save();
    const std::string before = home_.config_text();
    std::vector<std::string> told;
    // Records each message so the test can check it was sent exactly once.
    cfg.on_save_refused = [&told](const std::string& text) { told.push_back(text); };
    LogWatch log;
    // 5u << 20 bytes is 5242880, which is the "5120 KiB" in the message below.
    cfg.set("Streaming", "description", std::string(5u << 20, 'x'));
    // Kept in memory while the save is refused; the later successful save writes it.
    cfg.set("General", "theme", "dark");
    cfg.save();
    EXPECT_EQ(home_.config_text(), before) << "the readable file stays";
    EXPECT_EQ(told, std::vector<std::string>{
                        "The settings were not saved: they would be larger than 4 MiB. The "
                        "setting description in Streaming alone holds 5120 KiB."});
    EXPECT_EQ(log.count(" - ERROR - Settings not saved: they would be "), 1u) << log.text();
    EXPECT_EQ(make().get_deck_count(), 24) << "the next start reads the settings";

    cfg.set("Streaming", "description", "short again");
    cfg.save();
    EXPECT_NE(home_.config_text().find("theme = dark"), std::string::npos);
    // A successful save does not call the callback.
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(ConfigManagerTest, AFailedSaveIsLoggedAndMemoryKept) {
    auto cfg = make();
    const std::string first_run = home_.config_text();
    cfg.set("General", "theme", "dark");
    // RLIMIT_FSIZE limits every file the process writes, the log included, so a short log leaves
    // room for the error line.
    fs::resize_file(get_log_path(), 0);  // room for the error line under the limit below
    LogWatch log;
    {
        // A full disk: the file size limit stops the settings half way.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit small = old_limit;
        small.rlim_cur = 600;
        setrlimit(RLIMIT_FSIZE, &small);
        cfg.save();
        // Restored before any assertion, so later writes are not cut short.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_EQ(log.count(" - ERROR - Error saving config: "), 1u) << log.text();
    EXPECT_EQ(cfg.get("General", "theme"), "dark");
    EXPECT_EQ(home_.config_text(), first_run);  // old file intact
    // Only config.ini remains in the folder, which shows the partial temporary file was removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_.folder()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
    cfg.save();  // the next save tries again
    EXPECT_NE(home_.config_text().find("theme = dark"), std::string::npos);
}

TEST_F(ConfigManagerTest, AFolderThatCannotBeCreatedThrowsAClearError) {
    // A plain file at HOME/.config blocks creating the settings folder, so the constructor throws
    // SettingsFolderError carrying that folder's path.
    test::write_file(home_.home() / ".config", "a file where the folder should be");
    try {
        make();
        FAIL() << "no error";
    } catch (const SettingsFolderError& e) {
        EXPECT_EQ(e.folder(), home_.folder());
        EXPECT_NE(std::string(e.what()).find("Cannot create the settings folder " +
                                             home_.folder().string()),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(ConfigManagerTest, SettingsFolderIsTheUserFolderUnlessPortable) {
    EXPECT_FALSE(AppPaths::is_portable());
    EXPECT_EQ(AppPaths::settings_directory(), home_.folder());
    // A config.ini in the program directory switches to portable mode. That directory then holds
    // the settings, and the user folder is never created.
    test::write_file(home_.program_dir() / "config.ini", "[General]\ndeck_count = 7\n");
    EXPECT_TRUE(AppPaths::is_portable());
    EXPECT_EQ(AppPaths::settings_directory(), home_.program_dir());
    auto cfg = make();
    EXPECT_EQ(cfg.config_path(), home_.program_dir() / "config.ini");
    EXPECT_EQ(cfg.get_deck_count(), 7);
    EXPECT_FALSE(fs::exists(home_.folder()));
}

}  // namespace
}  // namespace tarvio
