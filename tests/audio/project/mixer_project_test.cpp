// Decks, mixer and chains to and from project files: the records they give,
// how records are applied (missing files, sound-card inputs, streams,
// devices, switches, bad numbers), a whole save/load/save round trip and
// the automatic-mode settings from the settings store into a project.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/fake_source.h"
#include "audio/mixer_fixture.h"
#include "audio/project/mixer_project.h"
#include "config/config_manager.h"
#include "config/credentials/memory_credential_store.h"
#include "config/project_manager.h"

namespace tarvio {

// Test output names each field of a failed comparison.
void PrintTo(const AutomaticSettings& s, std::ostream* out) {
    *out << "{interval " << s.auto_switch_interval << ", fade " << s.crossfade_enabled << " "
         << s.crossfade_duration << ", level " << s.level_switch_enabled << " "
         << s.level_threshold_db << " " << s.level_hysteresis_db << " " << s.level_hold_time << "}";
}

namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

/// A mixer with fake live sources on every deck and a project folder with
/// sound files (their contents do not matter: nothing is decoded).
class MixerProjectTest : public test::MixerFixture {
  protected:
    // Every deck gets the fake source factories, and the sound files are written with placeholder
    // contents.
    MixerProjectTest() {
        for (int i = 0; i < mixer.num_decks; ++i)
            mixer.get_deck(i)->sources = fake.factories();
        fs::create_directories(folder / "music");
        for (const char* name : {"music/a.wav", "music/b.wav", "100% c.wav", "intro.wav"})
            write_file(folder / name, "x");
    }

    // Decks are numbered from 1 here, as in the section names, while the mixer indexes them from
    // 0.
    Deck& deck(int number) { return *mixer.get_deck(number - 1); }

    /// Writes a project text and applies it to the mixer.
    std::vector<int> open(const std::string& text) {
        write_file(project, text);
        // The result lists the numbers, counted from 1, of the decks whose records failed to load.
        return MixerProject::load_project_data(mixer, ProjectManager::load_project(project));
    }
    void save(const fs::path& path) {
        ProjectManager::save_project(path, MixerProject::get_project_data(mixer));
    }

    test::FakeSources fake;
    // Paths built from folder are compared exactly with the paths the decks store, so folder is
    // taken in its canonical form.
    fs::path folder = fs::weakly_canonical(dir.path()) / "show";
    fs::path project = folder / "show.tvpj";
};

TEST_F(MixerProjectTest, RecordsOfDecksAndMixer) {
    ASSERT_TRUE(deck(1).load_file((folder / "music/a.wav").string()));
    deck(1).set_volume(0.25);
    deck(1).set_output_device(3, std::string("Speakers"));
    deck(2).set_intro_file((folder / "intro.wav").string());  // empty deck with an intro
    ASSERT_TRUE(deck(3).load_soundcard_input(4, "Mic"));
    ASSERT_TRUE(deck(4).load_file("http://radio.example/live"));
    // A missing file fails to load; its deck's record is still checked below.
    ASSERT_FALSE(deck(5).load_file((folder / "gone.wav").string()));  // error, no path

    ProjectData data = MixerProject::get_project_data(mixer);
    ASSERT_EQ(data.decks.size(), 10u);
    // A file deck's record holds name, intro, file path, output device number and name, volume,
    // balance, mute and loop.
    EXPECT_EQ(data.decks[0], (Record{{"name", "Deck 1"},
                                     {"intro_file", ""},
                                     {"file", (folder / "music/a.wav").string()},
                                     {"output_device_id", 3},
                                     {"output_device_name", "Speakers"},
                                     {"volume", 0.25},
                                     {"balance", 0.0},
                                     {"mute", false},
                                     {"loop", false}}));
    EXPECT_EQ(*data.decks[1].find("intro_file"), Value{(folder / "intro.wav").string()});
    EXPECT_EQ(*data.decks[1].find("file"), Value{std::string()});
    // A sound-card deck has source_type and the input device in place of a file, and no output
    // device is stored as an empty value with the name "default".
    EXPECT_EQ(data.decks[2], (Record{{"name", "Deck 3"},
                                     {"intro_file", ""},
                                     {"source_type", "soundcard_input"},
                                     {"soundcard_device_id", 4},
                                     {"soundcard_device_name", "Mic"},
                                     {"output_device_id", Value{}},
                                     {"output_device_name", "default"},
                                     {"volume", 1.0},
                                     {"balance", 0.0},
                                     {"mute", false},
                                     {"loop", false}}));
    EXPECT_EQ(*data.decks[3].find("file"), Value{std::string("http://radio.example/live")});
    EXPECT_FALSE(data.decks[4].empty());  // a deck in "error" keeps its record
    // Deck 6 was never touched and gives an empty record, unlike deck 5 in error.
    EXPECT_TRUE(data.decks[5].empty());
    EXPECT_EQ(data.deck_effects.size(), 10u);
    EXPECT_EQ(data.master_effects, mixer.master_effects().to_dict());

    // The mixer record of an untouched mixer holds these default values.
    EXPECT_EQ(*data.mixer, (Record{{"mode", "mixer"},
                                   {"master_volume", 0.8},
                                   {"auto_switch_interval", 10},
                                   {"crossfade_enabled", true},
                                   {"crossfade_duration", 2.0},
                                   {"level_switch_enabled", false},
                                   {"level_threshold_db", -30.0},
                                   {"level_hysteresis_db", 3.0},
                                   {"level_hold_time", 3.0}}));
}

TEST_F(MixerProjectTest, TenDecksWithFilesInDecksOneAndThree) {
    ASSERT_TRUE(deck(1).load_file((folder / "music/a.wav").string()));
    ASSERT_TRUE(deck(3).load_file((folder / "100% c.wav").string()));
    deck(3).effects->enabled = true;
    save(project);

    const std::string text = read_file(project);
    std::vector<std::string> sections;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind('[', 0) == 0)
            sections.push_back(line);
    // The effects sections appear after the master's only for decks 1 and 3, the decks holding
    // files.
    EXPECT_EQ(sections, (std::vector<std::string>{
                            "[DEFAULT]", "[General]", "[Mixer]", "[Deck1]", "[Deck2]", "[Deck3]",
                            "[Deck4]", "[Deck5]", "[Deck6]", "[Deck7]", "[Deck8]", "[Deck9]",
                            "[Deck10]", "[MasterEffects]", "[Deck1Effects]", "[Deck3Effects]"}));
    EXPECT_NE(text.find("[Deck2]\n; empty deck = \n\n"), std::string::npos);
    std::size_t empty_decks = 0;
    for (auto at = text.find("; empty deck = \n"); at != std::string::npos;
         at = text.find("; empty deck = \n", at + 1))
        ++empty_decks;
    // Eight decks are empty, each written as a section holding only "; empty deck = ".
    EXPECT_EQ(empty_decks, 8u);
    // The file name with "%" and a space is written as it is.
    EXPECT_NE(text.find("file = " + (folder / "100% c.wav").string() + "\n"), std::string::npos);
}

TEST_F(MixerProjectTest, RelativePathsStayRelativeUntilTheDeckGetsAnotherFile) {
    // The paths are relative to the project's folder and resolve against it when loaded.
    open("[Deck1]\nfile = music/a.wav\nintro_file = intro.wav\n");
    EXPECT_EQ(deck(1).file_path(), (folder / "music/a.wav").string());
    EXPECT_EQ(deck(1).intro_file(), (folder / "intro.wav").string());
    EXPECT_EQ(deck(1).state(), Deck::State::loaded);

    save(project);
    std::string text = read_file(project);
    // While the deck still holds what the project gave it, both paths are saved in their relative
    // form.
    EXPECT_NE(text.find("intro_file = intro.wav\nfile = music/a.wav\n"), std::string::npos) << text;

    // After the deck gets another file and intro, both are saved as absolute paths.
    ASSERT_TRUE(deck(1).load_file((folder / "music/b.wav").string()));
    deck(1).set_intro_file((folder / "intro.wav").string());
    save(project);
    text = read_file(project);
    EXPECT_NE(text.find("intro_file = " + (folder / "intro.wav").string() +
                        "\nfile = " + (folder / "music/b.wav").string() + "\n"),
              std::string::npos)
        << text;
}

TEST_F(MixerProjectTest, AMissingFileKeepsItsPathAndIsSavedUnchanged) {
    std::vector<int> failed = open("[Deck2]\nname = Gone\nfile = music/gone.wav\nvolume = 0.5\n");
    // The deck with the missing file is reported as failed, yet its name and volume are still
    // applied.
    EXPECT_EQ(failed, std::vector<int>{2});
    EXPECT_EQ(deck(2).state(), Deck::State::error);
    EXPECT_EQ(deck(2).file_path(), (folder / "music/gone.wav").string());
    EXPECT_EQ(deck(2).name(), "Gone");
    EXPECT_EQ(deck(2).volume.load(), 0.5);

    save(project);
    // The saved section keeps the relative path as it came and writes the empty intro_file line.
    EXPECT_NE(
        read_file(project).find("[Deck2]\nname = Gone\nintro_file = \nfile = music/gone.wav\n"),
        std::string::npos);
}

TEST_F(MixerProjectTest, ASoundCardDeckKeepsItsInputDeviceWhetherThatOpensOrNot) {
    struct Case {
        const char* name;
        bool device_present;
    };
    const std::string section =
        "[Deck2]\nname = Studio\nintro_file = \nsource_type = soundcard_input\n"
        "soundcard_device_id = 7\nsoundcard_device_name = USB Mic\noutput_device_id = None\n"
        "output_device_name = default\nvolume = 0.5\nbalance = 0.0\nmute = False\n"
        "loop = False\n";
    for (const Case& c : {Case{"device present", true}, Case{"device missing", false}}) {
        SCOPED_TRACE(c.name);
        deck(2).unload();
        // fake.starts decides whether opening the input device succeeds, so one pass sees a
        // working device and the other a missing one.
        fake.starts = c.device_present;
        fake.last_device = -1;
        std::vector<int> failed = open(section);
        // Device 7 is tried in both cases, and the deck keeps its number and the "[Input] USB Mic"
        // path whether the device opened or not.
        EXPECT_EQ(fake.last_device, 7) << "the named device is tried";
        EXPECT_EQ(failed.empty(), c.device_present);
        EXPECT_EQ(deck(2).state(), c.device_present ? Deck::State::loaded : Deck::State::error);
        EXPECT_EQ(deck(2).is_missing_input(), !c.device_present);
        EXPECT_TRUE(deck(2).is_soundcard_input());
        EXPECT_EQ(deck(2).soundcard_device_id(), 7);
        EXPECT_EQ(deck(2).file_path(), "[Input] USB Mic");
        EXPECT_EQ(deck(2).play(), c.device_present) << "a missing device does not play";
        deck(2).stop();
        EXPECT_EQ(deck(2).is_missing_input(), !c.device_present);

        save(project);
        const std::string text = read_file(project);
        const auto at = text.find("[Deck2]");
        ASSERT_NE(at, std::string::npos) << text;
        // The section is cut from "[Deck2]" up to and including the newline before the blank line,
        // and must equal the text that was loaded, in both cases.
        EXPECT_EQ(text.substr(at, text.find("\n\n", at) - at + 1), section);
    }
    // A source of its own ends the missing device.
    ASSERT_TRUE(deck(2).load_file((folder / "music/a.wav").string()));
    EXPECT_FALSE(deck(2).is_missing_input());
    EXPECT_FALSE(deck(2).is_soundcard_input());
}

TEST_F(MixerProjectTest, AppliesDeckRecords) {
    struct Case {
        const char* name;
        std::string section;  // lines of [Deck1]
        bool loaded;
        std::function<void(Deck&)> check;
    };
    // Boolean text "TRUE" is taken as true but "yes" is not; a record with neither file nor intro
    // counts as failed, as does a sound-card record without a device name, which also leaves no
    // file path.
    const std::vector<Case> cases = {
        {"TRUE mutes, yes does not loop", "mute = TRUE\nloop = yes\nfile = music/a.wav\n", true,
         [](Deck& d) {
             EXPECT_TRUE(d.mute.load());
             EXPECT_FALSE(d.loop.load());
         }},
        {"None as device", "output_device_id = None\noutput_device_name = x\nfile = music/a.wav\n",
         true,
         [](Deck& d) {
             EXPECT_EQ(d.output_device_id(), std::nullopt);
             EXPECT_EQ(d.output_device_name(), "x");
         }},
        {"device number", "output_device_id = 2\nfile = music/a.wav\n", true,
         [](Deck& d) {
             EXPECT_EQ(d.output_device_id(), 2);
             EXPECT_EQ(d.output_device_name(), "default");
         }},
        {"volume and balance unclamped", "volume = 1.5\nbalance = -2\n", false,
         [](Deck& d) {
             EXPECT_EQ(d.volume.load(), 1.5);
             EXPECT_EQ(d.balance.load(), -2.0);
             EXPECT_EQ(d.name(), "Deck 1");
         }},
        {"intro only", "intro_file = intro.wav\n", true,
         [](Deck& d) { EXPECT_EQ(d.state(), Deck::State::empty); }},
        {"stream address", "file = http://radio.example/a%20b\n", true,
         [this](Deck& d) {
             EXPECT_EQ(fake.last_url, "http://radio.example/a%20b");
             EXPECT_TRUE(d.is_stream());
         }},
        {"sound-card input",
         "source_type = soundcard_input\nsoundcard_device_id = 5\nsoundcard_device_name = Mic\n",
         true,
         [this](Deck& d) {
             EXPECT_EQ(fake.last_device, 5);
             EXPECT_TRUE(d.is_soundcard_input());
         }},
        {"sound-card input without a name",
         "source_type = soundcard_input\nsoundcard_device_id = 5\nfile = music/a.wav\n", false,
         [](Deck& d) {
             EXPECT_FALSE(d.is_soundcard_input());
             EXPECT_EQ(d.file_path(), std::nullopt);  // not taken for a missing file
         }},
    };
    // Each case starts from an unloaded deck 1 and a reset fake source, so no case sees what an
    // earlier one loaded or asked for.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deck(1).unload();
        fake.last_url.clear();
        fake.last_device = -1;
        std::vector<int> failed = open("[Deck1]\n" + c.section);
        EXPECT_EQ(failed.empty(), c.loaded);
        c.check(deck(1));
    }
}

TEST_F(MixerProjectTest, AppliesTheMixerRecord) {
    std::vector<std::string> warnings;
    mixer.on_routing_error = [&](const std::string& w) { warnings.push_back(w); };
    // Setting multiroom mode on a mixer with no physical outputs gives one routing warning.
    open(
        "[Mixer]\nmode = multiroom\nmaster_volume = 0.5\nauto_switch_interval = 7\n"
        "crossfade_enabled = yes\nlevel_switch_enabled = TRUE\nlevel_hold_time = 1e-05\n");
    EXPECT_EQ(mixer.mode(), Mixer::Mode::multiroom);
    EXPECT_EQ(mixer.master_volume.load(), 0.5);
    const AutomaticSettings automatic = mixer.automatic_switcher().settings();
    EXPECT_EQ(automatic.auto_switch_interval, 7);
    EXPECT_FALSE(automatic.crossfade_enabled);
    EXPECT_TRUE(automatic.level_switch_enabled);
    EXPECT_EQ(automatic.level_hold_time, 1e-05);
    EXPECT_EQ(automatic.crossfade_duration, 2.0);  // default
    EXPECT_EQ(warnings.size(), 1u);  // the output mode was applied: no physical outputs

    // An empty [Mixer] section returns mode, master volume and crossfade to their defaults.
    open("[Mixer]\n");
    EXPECT_EQ(mixer.mode(), Mixer::Mode::mixer);
    EXPECT_EQ(mixer.master_volume.load(), 0.8);
    EXPECT_TRUE(mixer.automatic_switcher().settings().crossfade_enabled);
}

TEST_F(MixerProjectTest, MalformedNumbersReachTheCaller) {
    struct Case {
        const char* text;
        const char* reason;
    };
    // A malformed number in the mixer, master effects or a deck's effects section throws
    // invalid_argument whose text names the field.
    const std::vector<Case> cases = {
        {"[Mixer]\nmaster_volume = loud\n", "master_volume is not a number: 'loud'"},
        {"[Mixer]\nauto_switch_interval = 10.5\n", "auto_switch_interval is not a whole number"},
        {"[MasterEffects]\nreverb_room_size = big\n", "reverb_room_size"},
        {"[Deck1]\nfile = music/a.wav\n[Deck1Effects]\nvst_count = many\n", "vst_count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            open(c.text);
            ADD_FAILURE() << "no error";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // The master volume is still 0.8 after all four cases, including the one whose master_volume
    // could not be read.
    EXPECT_EQ(mixer.master_volume.load(), 0.8);  // a bad record changes nothing
}

TEST_F(MixerProjectTest, RecordsBeyondTheMixersDecksAreIgnored) {
    // Sections for Deck12, past the mixer's ten decks, are ignored without a failure and load
    // nothing.
    EXPECT_TRUE(open("[Deck12]\nfile = music/a.wav\n[Deck12Effects]\nenabled = True\n").empty());
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(deck(n).state(), Deck::State::empty);
}

TEST_F(MixerProjectTest, SaveLoadIntoAFreshMixerAndSaveAgainGivesTheSameBytes) {
    ASSERT_TRUE(deck(1).load_file((folder / "music/a.wav").string()));
    // A name holding "%d" and a file name holding "%" must both survive the round trip byte for
    // byte.
    deck(1).set_name("Opener %d");
    deck(1).set_intro_file((folder / "intro.wav").string());
    deck(1).set_balance(-0.3);
    deck(1).set_loop(true);
    deck(1).set_output_device(1, std::string("USB"));
    ASSERT_TRUE(deck(3).load_file((folder / "100% c.wav").string()));
    deck(3).set_mute(true);
    deck(3).set_volume(1e-05);
    ASSERT_TRUE(deck(4).load_soundcard_input(2, "Line In"));
    ASSERT_TRUE(deck(5).load_file("https://radio.example/stream"));
    deck(6).set_intro_file((folder / "intro.wav").string());
    // Deck 7 holds a missing file's path in the form a loaded project leaves it.
    deck(7)._keep_missing_file((folder / "gone.wav").string());  // as a project left it
    deck(1).effects->enabled = true;
    deck(1).effects->enable_effect("reverb", true);
    deck(1).effects->set_reverb_param({{"room_size", 0.123}});
    mixer.master_effects().enable_effect("limiter", true);
    mixer.set_master_volume(0.65);
    change_automatic([](AutomaticSettings& s) { s.level_threshold_db = -42.5; });
    save(project);
    // Written from elsewhere with relative paths, as a prepared show would be.
    std::string text = read_file(project);
    // Every prefix of the folder plus "/" is cut out, so the file holds relative paths.
    for (std::size_t at; (at = text.find(folder.string() + "/")) != std::string::npos;)
        text.erase(at, folder.string().size() + 1);
    write_file(project, text);

    test::OfflineEngine engine2;
    Mixer fresh(engine2, 10);
    for (int i = 0; i < fresh.num_decks; ++i)
        fresh.get_deck(i)->sources = fake.factories();
    MixerProject::load_project_data(fresh, ProjectManager::load_project(project));
    ProjectManager::save_project(folder / "again.tvpj", MixerProject::get_project_data(fresh));
    // The fresh mixer, loaded from the relative file, must save text equal to it byte for byte.
    EXPECT_EQ(read_file(folder / "again.tvpj"), text);
}

// The automatic-mode settings travel whole: from section Automation into
// the switcher, into a project file and back into a fresh mixer, every field
// unchanged; a first-run settings file gives the defaults.
TEST_F(MixerProjectTest, AutomaticSettingsTravelWholeFromTheSettingsThroughAProject) {
    // Removing the settings folder under HOME gives a first-run store, which must give the default
    // settings.
    fs::remove_all(fs::path(std::getenv("HOME")) / ".config" / "tarvio-audio-player");
    ConfigManager settings(std::make_shared<MemoryCredentialStore>());
    EXPECT_EQ(AutomaticSettings::from_settings(settings), AutomaticSettings{});

    // Every field away from its default, with reals that need all their digits.
    const AutomaticSettings expected{37, false, 0.1 + 0.2, true, -41.123456789, 1e-05, 12.5};
    settings.set("Automation", "switch_interval", 37);
    settings.set("Automation", "crossfade_enabled", false);
    settings.set("Automation", "crossfade_duration", 0.1 + 0.2);
    settings.set("Automation", "level_switch_enabled", true);
    settings.set("Automation", "level_threshold_db", -41.123456789);
    settings.set("Automation", "level_hysteresis_db", 1e-05);
    settings.set("Automation", "level_hold_time", 12.5);
    const AutomaticSettings read = AutomaticSettings::from_settings(settings);
    EXPECT_EQ(read, expected);

    mixer.automatic_switcher().set_settings(read);
    save(project);
    test::OfflineEngine engine2;
    Mixer fresh(engine2, 10);
    MixerProject::load_project_data(fresh, ProjectManager::load_project(project));
    // The fresh mixer must read back every field exactly, so the project writes reals with full
    // precision.
    EXPECT_EQ(fresh.automatic_switcher().settings(), expected);
}

}  // namespace
}  // namespace tarvio
