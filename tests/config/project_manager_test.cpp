// Project files: the exact written layout and value texts, what reading
// gives back, path resolution, the deck count, and the errors callers see.
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "config/project_error.h"
#include "config/project_manager.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Values of four kinds (text, double, integer and bool); 1e-05 checks that a small double is
// written in exponent form.
Record mixer_record() {
    return {{"mode", "solo"},
            {"master_volume", 0.8},
            {"auto_switch_interval", 10},
            {"crossfade_enabled", true},
            {"crossfade_duration", 2.0},
            {"level_switch_enabled", false},
            {"level_threshold_db", -30.0},
            {"level_hysteresis_db", 3.0},
            {"level_hold_time", 1e-05}};
}

// The empty output_device_id Value is written as "None"; "_project_file_original" begins with an
// underscore and is left out of the written text.
Record file_deck(const std::string& file) {
    return {{"name", "Jingles 100%"},
            {"intro_file", ""},
            {"file", file},
            {"output_device_id", Value{}},
            {"output_device_name", "default"},
            {"volume", 0.5},
            {"balance", -0.25},
            {"mute", false},
            {"loop", true},
            {"_project_file_original", "never written"}};
}

// params holds JSON that must be written and read back as plain text, with its '%', quotes and
// braces intact.
Record chain_record(const std::string& params) {
    return {{"enabled", true},
            {"gain_enabled", false},
            {"vst_count", 1},
            {"vst_0_path", "/plugins/a%20b.vst3"},
            {"vst_0_params", params}};
}

/// Ten decks, decks 1 and 3 holding files; every deck has a chain record.
ProjectData ten_decks() {
    // Decks 0 and 2, written as Deck1 and Deck3, hold files; the other eight stay empty records.
    ProjectData data;
    data.mixer = mixer_record();
    data.decks.resize(10);
    data.decks[0] = file_deck("/music/100% live.wav");
    data.decks[2] = file_deck("music/b.wav");
    data.master_effects = chain_record("{}");
    for (int i = 0; i < 10; ++i)
        data.deck_effects.push_back(chain_record(R"({"Mix %":0.5,"Bypass":false})"));
    return data;
}

// Bools are written as True/False and the empty value as None, and each section ends with a blank
// line; {file} and {params} are filled in by fill().
constexpr const char* DECK_TEXT =
    "name = Jingles 100%\nintro_file = \nfile = {file}\noutput_device_id = None\n"
    "output_device_name = default\nvolume = 0.5\nbalance = -0.25\nmute = False\nloop = True\n\n";
constexpr const char* CHAIN_TEXT =
    "enabled = True\ngain_enabled = False\nvst_count = 1\nvst_0_path = /plugins/a%20b.vst3\n"
    "vst_0_params = {params}\n\n";

// Replaces the first occurrence of field; each template holds its placeholder exactly once.
std::string fill(std::string text, const std::string& field, const std::string& value) {
    return text.replace(text.find(field), field.size(), value);
}

TEST(ProjectManager, WritesTheExactLayoutAndValueTexts) {
    TempDir dir;
    ProjectManager::save_project(dir / "show.tvpj", ten_decks());

    // The [DEFAULT] header line and the empty-deck marker are written as keys with empty values,
    // which the reader then skips as comment lines.
    std::string expected =
        "[DEFAULT]\n; tarvio audio player project = \n\n"
        "[General]\ndeck_count = 10\n\n"
        "[Mixer]\nmode = solo\nmaster_volume = 0.8\nauto_switch_interval = 10\n"
        "crossfade_enabled = True\ncrossfade_duration = 2.0\nlevel_switch_enabled = False\n"
        "level_threshold_db = -30.0\nlevel_hysteresis_db = 3.0\nlevel_hold_time = 1e-05\n\n";
    // A deck without a file is written as an empty section holding only the "; empty deck = "
    // marker.
    for (int n = 1; n <= 10; ++n) {
        expected += "[Deck" + std::to_string(n) + "]\n";
        if (n == 1)
            expected += fill(DECK_TEXT, "{file}", "/music/100% live.wav");
        else if (n == 3)
            expected += fill(DECK_TEXT, "{file}", "music/b.wav");
        else
            expected += "; empty deck = \n\n";
    }
    // Effects sections come after all decks: the master chain first, then the chains of the decks
    // holding files.
    expected += "[MasterEffects]\n" + fill(CHAIN_TEXT, "{params}", "{}");
    for (const char* section : {"[Deck1Effects]\n", "[Deck3Effects]\n"})
        expected += section + fill(CHAIN_TEXT, "{params}", R"({"Mix %":0.5,"Bypass":false})");
    EXPECT_EQ(read_file(dir / "show.tvpj"), expected);
}

TEST(ProjectManager, ReadsBackTypedDeckValuesResolvedPathsAndVerbatimTexts) {
    TempDir dir;
    // weakly_canonical, so paths resolved by the loader compare equal even when the temp folder
    // path contains symlinks.
    const fs::path folder = fs::weakly_canonical(dir.path());
    ProjectManager::save_project(dir / "show.tvpj", ten_decks());
    ProjectData data = ProjectManager::load_project(dir / "show.tvpj");

    ASSERT_TRUE(data.mixer.has_value());
    // Mixer values come back as their written text, not typed: "1e-05" and "True".
    EXPECT_EQ(*data.mixer->find("level_hold_time"), Value{std::string("1e-05")});
    EXPECT_EQ(*data.mixer->find("crossfade_enabled"), Value{std::string("True")});

    ASSERT_EQ(data.decks.size(), 10u);
    const std::string resolved = (folder / "music" / "b.wav").string();
    // Deck values come back typed (bools, doubles), while output_device_id stays the text "None";
    // the loader adds original and resolved entries for intro_file and file, and the relative
    // "music/b.wav" is resolved against the project folder.
    Record deck3{{"name", "Jingles 100%"},
                 {"intro_file", ""},
                 {"file", resolved},
                 {"output_device_id", "None"},
                 {"output_device_name", "default"},
                 {"volume", 0.5},
                 {"balance", -0.25},
                 {"mute", false},
                 {"loop", true},
                 {"_project_intro_file_original", ""},
                 {"_project_intro_file_resolved", ""},
                 {"_project_file_original", "music/b.wav"},
                 {"_project_file_resolved", resolved}};
    EXPECT_EQ(data.decks[2], deck3);
    // An absolute path is kept unchanged.
    EXPECT_EQ(*data.decks[0].find("file"), Value{std::string("/music/100% live.wav")});
    EXPECT_TRUE(data.decks[1].empty());

    EXPECT_EQ(*data.master_effects.find("vst_0_params"), Value{std::string("{}")});
    ASSERT_EQ(data.deck_effects.size(), 10u);
    EXPECT_EQ(*data.deck_effects[0].find("vst_0_params"),
              Value{std::string(R"({"Mix %":0.5,"Bypass":false})")});
    // Chain values, like mixer values, stay as text.
    EXPECT_EQ(*data.deck_effects[0].find("enabled"), Value{std::string("True")});
    EXPECT_TRUE(data.deck_effects[1].empty());  // not written for an empty deck
}

TEST(ProjectManager, ReadsHandWrittenDeckSections) {
    struct Case {
        const char* name;
        std::string section;  // the lines of [Deck1]
        Record expected;      // selected keys of deck 1
    };
    // Only "true", in any letter case, counts as on; a number without a point still reads as a
    // double; a stream address has equal original and resolved entries; a sound-card input's file
    // is not resolved.
    const std::vector<Case> cases = {
        {"TRUE is on", "mute = TRUE\nloop = true\n", {{"mute", true}, {"loop", true}}},
        {"yes and 1 are off", "mute = yes\nloop = 1\n", {{"mute", false}, {"loop", false}}},
        {"None as device", "output_device_id = None\n", {{"output_device_id", "None"}}},
        {"numbers without a point",
         "volume = 1\nbalance = -1e-05\n",
         {{"volume", 1.0}, {"balance", -1e-05}}},
        {"stream address kept",
         "file = http://radio.example/live?x=%20\n",
         {{"file", "http://radio.example/live?x=%20"},
          {"_project_file_original", "http://radio.example/live?x=%20"},
          {"_project_file_resolved", "http://radio.example/live?x=%20"}}},
        {"sound-card input path untouched",
         "source_type = soundcard_input\nfile = rel.wav\nsoundcard_device_id = 3\n",
         {{"file", "rel.wav"}, {"soundcard_device_id", "3"}}},
        {"comment line only", "; empty deck = \n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "p.tvpj", "[General]\ndeck_count = 2\n\n[Deck1]\n" + c.section);
        ProjectData data = ProjectManager::load_project(dir / "p.tvpj");
        ASSERT_EQ(data.decks.size(), 2u);
        // Only the comment-line case expects nothing, so for it the whole record must be empty.
        if (c.expected.empty()) {
            EXPECT_TRUE(data.decks[0].empty());
        }
        for (const auto& [key, value] : c.expected) {
            const Value* got = data.decks[0].find(key);
            ASSERT_NE(got, nullptr) << key;
            EXPECT_EQ(*got, value) << key;
        }
        // For a sound-card input the loader adds no path bookkeeping entries.
        if (c.section.find("soundcard") != std::string::npos) {
            EXPECT_FALSE(data.decks[0].contains("_project_file_original"));
        }
    }
}

TEST(ProjectManager, DeckCountIsTheLargerOfTheSettingAndTheHighestDeckSection) {
    struct Case {
        const char* text;
        std::size_t decks;
    };
    // The count is the larger of deck_count and the highest DeckN: 10 without [General]; effects,
    // non-numeric and bare Deck sections do not count; leading zeros are accepted; an overlong
    // number or a huge setting is capped at 128; a deck_count of 0 gives 0.
    const std::vector<Case> cases = {
        {"[General]\ndeck_count = 4\n[Deck6]\nname = Six\n", 6},
        {"[General]\ndeck_count = 12\n[Deck2]\nname = Two\n", 12},
        {"[Mixer]\nmode = mixer\n", 10},
        {"[Deck12]\nname = x\n[Deck13Effects]\nenabled = True\n[DeckX]\n[Deck]\n", 12},
        {"[General]\ndeck_count = 0\n", 0},
        {"[General]\ndeck_count = 3\n[Deck0004]\nname = x\n", 4},
        {"[General]\ndeck_count = 3\n[Deck99999999999999999999]\nname = x\n", 128},
        {"[General]\ndeck_count = 1000000000\n", 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        write_file(dir / "p.tvpj", c.text);
        ProjectData data = ProjectManager::load_project(dir / "p.tvpj");
        EXPECT_EQ(data.decks.size(), c.decks);
        // The effects list always has the same length as the deck list.
        EXPECT_EQ(data.deck_effects.size(), c.decks);
    }

    TempDir dir;
    write_file(dir / "p.tvpj", "[General]\ndeck_count = 4\n\n[Deck6]\nname = Six\n");
    ProjectData data = ProjectManager::load_project(dir / "p.tvpj");
    // Deck5 is missing, so index 4 is empty; a missing [Mixer] gives no mixer, and a missing
    // master chain gives an empty record.
    EXPECT_TRUE(data.decks[4].empty());
    EXPECT_EQ(*data.decks[5].find("name"), Value{std::string("Six")});
    EXPECT_FALSE(data.mixer.has_value());
    EXPECT_TRUE(data.master_effects.empty());
}

TEST(ProjectManager, ResolvesPathsAgainstTheProjectFolder) {
    TempDir dir;
    const fs::path folder = fs::weakly_canonical(dir.path());
    fs::create_directories(folder / "real" / "music");
    fs::create_directory_symlink(folder / "real" / "music", folder / "linked");
    const std::string home = std::getenv("HOME");

    struct Case {
        std::string value;
        std::string expected;
    };
    // Empty text, http and https addresses, and absolute paths (not normalised) pass through
    // unchanged; relative paths are resolved against the folder with "." and ".." removed and the
    // symlink followed; a scheme in capital letters counts as a folder name; "~/" expands to HOME
    // while "~other" does not.
    const std::vector<Case> cases = {
        {"", ""},
        {"http://host/a.mp3", "http://host/a.mp3"},
        {"https://host/a.mp3", "https://host/a.mp3"},
        {"/abs/../x.wav", "/abs/../x.wav"},
        {"music/a.wav", (folder / "music" / "a.wav").string()},
        {"./sub/../a b%.wav", (folder / "a b%.wav").string()},
        {"linked/a.wav", (folder / "real" / "music" / "a.wav").string()},
        {"HTTP://host/a.mp3", (folder / "HTTP:" / "host" / "a.mp3").string()},
        {"~/a.wav", home + "/a.wav"},
        {"~other/a.wav", (folder / "~other" / "a.wav").string()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectManager::_resolve_project_relative_path(c.value, folder), c.expected)
            << c.value;
}

TEST(ProjectManager, ReadingFailuresReachTheCallerWithTheirReason) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    // Each message names the section and key, and the volume case also quotes the bad value.
    const std::vector<Case> cases = {
        {"volume not a number", "[Deck2]\nvolume = loud\n",
         "[Deck2] volume is not a number: 'loud'"},
        {"balance infinite", "[Deck1]\nbalance = inf\n", "[Deck1] balance is not a number"},
        {"deck_count not whole", "[General]\ndeck_count = 4.5\n", "deck_count is not a whole"},
        {"section twice", "[Deck1]\nname = a\n[Deck1]\nname = b\n", "occurs twice"},
        {"key before a section", "name = a\n", "text before the first section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        write_file(dir / "p.tvpj", c.text);
        try {
            ProjectManager::load_project(dir / "p.tvpj");
            ADD_FAILURE() << "no error";
        } catch (const ProjectError& e) {
            std::string what = e.what();
            // rfind at position 0 is a starts-with test.
            EXPECT_EQ(what.rfind("Failed to load project: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
    }
}

TEST(ProjectManager, AFileThatCannotBeOpenedIsAnError) {
    TempDir dir;
    // A folder named like a project file fails to open just as a missing file does.
    fs::create_directory(dir / "folder.tvpj");
    for (const fs::path& path : {dir / "missing.tvpj", dir / "folder.tvpj"}) {
        try {
            ProjectManager::load_project(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const ProjectError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Failed to load project: cannot open", 0), 0u)
                << e.what();
        }
    }
}

TEST(ProjectManager, SavingFailuresReachTheCallerAndKeepTheOldFile) {
    TempDir dir;
    try {
        // The parent folder does not exist, so the write cannot even begin.
        ProjectManager::save_project(dir / "no-such-folder" / "p.tvpj", ten_decks());
        ADD_FAILURE() << "no error";
    } catch (const ProjectError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to save project: ", 0), 0u) << e.what();
    }

    // A full disk while writing: the file size limit stops the write half way.
    const fs::path target = dir / "show.tvpj";
    write_file(target, "[General]\ndeck_count = 1\n\n");
    // Ignoring SIGXFSZ makes a write beyond the limit fail with an error instead of ending the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // 200 bytes is far less than the full project text, so the save fails part of the way through.
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(ProjectManager::save_project(target, ten_decks()), ProjectError);
    // Restored right away, and since EXPECT_THROW does not abort, this runs even if no exception
    // came.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, SIG_DFL);

    // The old bytes survive, and a single entry in the folder shows the partial temporary file was
    // removed.
    EXPECT_EQ(read_file(target), "[General]\ndeck_count = 1\n\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST(ProjectManager, SavingThroughALinkReplacesTheLinkedFile) {
    TempDir dir;
    fs::create_directory(dir / "shows");
    write_file(dir / "shows" / "real.tvpj", "old");
    // show.tvpj is a link to shows/real.tvpj, whose permissions are narrowed to owner read and
    // write.
    fs::create_symlink(dir / "shows" / "real.tvpj", dir / "show.tvpj");
    fs::permissions(dir / "shows" / "real.tvpj", fs::perms::owner_read | fs::perms::owner_write);

    ProjectManager::save_project(dir / "show.tvpj", ten_decks());
    // The link stays a link, the file it points to receives the new text, and that file's
    // permissions are kept.
    EXPECT_TRUE(fs::is_symlink(dir / "show.tvpj"));
    EXPECT_EQ(read_file(dir / "shows" / "real.tvpj").rfind("[DEFAULT]", 0), 0u);
    EXPECT_EQ(fs::status(dir / "shows" / "real.tvpj").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(ProjectManager, SaveLoadSaveGivesTheSameBytes) {
    TempDir dir;
    ProjectManager::save_project(dir / "a.tvpj", ten_decks());
    ProjectData loaded = ProjectManager::load_project(dir / "a.tvpj");
    // Deck records go back with the path as written, as a deck that still
    // uses the same file gives it.
    for (auto& deck : loaded.decks)
        if (deck.contains("_project_file_original"))
            deck.set("file", *deck.find("_project_file_original"));
    // Identical bytes show that the loader's extra bookkeeping keys are not written and that mixer
    // and chain texts are written back exactly as read.
    ProjectManager::save_project(dir / "b.tvpj", loaded);
    EXPECT_EQ(read_file(dir / "b.tvpj"), read_file(dir / "a.tvpj"));
}

}  // namespace
}  // namespace tarvio
