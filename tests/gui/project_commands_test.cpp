// ProjectCommands without a window: a real mixer on the offline engine, real
// project files in a temporary folder, the user's answers given by the test.
#include "gui/project_commands.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/defs.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/mixer_fixture.h"
#include "config/config_manager.h"
#include "config/project_manager.h"
#include "config/show_journal_record.h"
#include "gui/deck_commands.h"
#include "gui/show_journal_restore.h"
#include "support/scripted_prompts.h"

namespace tarvio::test {
namespace {

std::string read_text(const std::filesystem::path& path) {
    // Reads the file as raw bytes, so saved projects can be compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProjectCommandsTest : public MixerFixture {
  protected:
    // The deck count is a parameter, so derived fixtures can ask for more decks than the default
    // four.
    explicit ProjectCommandsTest(int decks = 4) : MixerFixture(2048, decks) {}

    // callbacks() runs while `commands` is being built. Its lambdas write into `title` and
    // `statuses`, which are declared earlier and so already exist.
    ProjectCommands::Callbacks callbacks() {
        ProjectCommands::Callbacks result;
        result.title_changed = [this](const std::string& text) { title = text; };
        result.status = [this](const std::string& text) { statuses.push_back(text); };
        return result;
    }

    /// A file a deck accepts as its source.
    std::string track(const std::string& name) {
        const auto path = dir / name;
        // The file holds a single byte, and load_file still accepts it.
        std::ofstream(path) << "x";
        return path.string();
    }

    /// Deck 1 holds a track and the project has unsaved changes.
    void make_a_show() {
        // ASSERT_TRUE in a void helper only leaves the helper, so the calling test goes on after a
        // failed load.
        ASSERT_TRUE(mixer.get_deck(0)->load_file(track("opener.wav")));
        commands.mark_modified();
    }

    bool deck_one_loaded() const { return mixer.get_deck(0)->state() != Deck::State::empty; }

    ConfigManager settings;
    ScriptedPrompts prompts;
    std::string current_file;
    bool modified = false;
    std::string title;
    std::vector<std::string> statuses;
    // `commands` receives `current_file` and `modified` by reference and updates them. Tests check
    // the binding and the unsaved state through these two members.
    DeckCommands deck_commands{mixer, settings, prompts, nullptr, nullptr, {}};
    ProjectCommands commands{mixer,   settings,     prompts,  deck_commands,
                             nullptr, current_file, modified, callbacks()};
};

TEST_F(ProjectCommandsTest, TitleFollowsBindingAndModifiedFlag) {
    // An unbound project gets the plain title, and mark_modified adds "[Unsaved]".
    EXPECT_EQ(commands.window_title(), "Tarvio Audio Player v0.7.5");
    commands.mark_modified();
    EXPECT_EQ(title, "Tarvio Audio Player v0.7.5 [Unsaved]");
    // The queued path answers the save dialog. ".tvpj" is appended to "show", the title switches
    // to the file name, and the unsaved marker goes.
    prompts.save_paths.push_back((dir / "show").string());
    commands.save_project_as();
    EXPECT_EQ(title, "Tarvio Audio Player - show.tvpj");
    EXPECT_TRUE(std::filesystem::exists(dir / "show.tvpj"));
    EXPECT_EQ(prompts.save_dialogs,
              std::vector<std::string>{"Save Project As | Tarvio Audio Project (*.tvpj)|*.tvpj"});
}

TEST_F(ProjectCommandsTest, ExtensionIsAddedUnlessItEndsExactlyInTvpj) {
    // The extension test is case-sensitive: "show.TVPJ" still gets ".tvpj" appended.
    prompts.save_paths.push_back((dir / "show.TVPJ").string());
    commands.save_project_as();
    EXPECT_TRUE(std::filesystem::exists(dir / "show.TVPJ.tvpj"));
    EXPECT_EQ(current_file, (dir / "show.TVPJ.tvpj").string());
}

TEST_F(ProjectCommandsTest, NewWithUnsavedChangesFollowsTheAnswer) {
    const struct {
        const char* name;
        int answer;
        bool save_dialog_shown;
        bool reset;
    } cases[] = {
        {"Cancel keeps everything", wxCANCEL, false, false},
        {"No resets without saving", wxNO, false, true},
        {"Yes, then a cancelled save dialog, cancels New", wxYES, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from defaults and rebuilds a modified show, so the rounds do not
        // depend on one another.
        commands.reset_to_defaults();
        make_a_show();
        prompts.boxes.clear();
        prompts.save_dialogs.clear();
        prompts.answers = {c.answer};
        commands.new_project();
        ASSERT_FALSE(prompts.boxes.empty());
        EXPECT_EQ(prompts.boxes.front(), "Unsaved Changes: Save changes to Untitled Project?");
        EXPECT_EQ(!prompts.save_dialogs.empty(), c.save_dialog_shown);
        EXPECT_EQ(deck_one_loaded(), !c.reset);
        EXPECT_EQ(modified, !c.reset);
        // No answer binds a file, because nothing was saved and New leaves the project untitled.
        EXPECT_TRUE(current_file.empty());
    }
}

TEST_F(ProjectCommandsTest, FailedSaveStopsNewAndKeepsTheShow) {
    // Not writable even for root: the folder is a file.
    std::ofstream(dir / "not-a-folder") << "x";
    // Writing this path must fail, since its parent is a regular file.
    const std::string unwritable = (dir / "not-a-folder" / "show.tvpj").string();
    make_a_show();
    prompts.save_paths.push_back(unwritable);
    commands.save_project_as();
    // The failed save still binds the path and leaves the project marked unsaved, with one error
    // box.
    EXPECT_EQ(current_file, unwritable);
    EXPECT_TRUE(modified);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].rfind("Error: Failed to save project: ", 0), 0u);

    prompts.boxes.clear();
    prompts.answers = {wxYES};
    // Yes to the question saves to the bound file, that save fails again, and New stops with the
    // show kept.
    commands.new_project();
    ASSERT_EQ(prompts.boxes.size(), 2u);
    EXPECT_EQ(prompts.boxes[0], "Unsaved Changes: Save changes to show.tvpj?");
    EXPECT_EQ(prompts.boxes[1].rfind("Error: Failed to save project: ", 0), 0u);
    EXPECT_TRUE(deck_one_loaded());
    EXPECT_TRUE(modified);
    EXPECT_EQ(current_file, unwritable);
}

TEST_F(ProjectCommandsTest, MissingDeckFileIsShownAndWrittenBackUnchanged) {
    const std::string second = track("second.wav");
    ASSERT_TRUE(mixer.get_deck(0)->load_file(track("first.wav")));
    ASSERT_TRUE(mixer.get_deck(1)->load_file(second));
    // The deck's name must survive the round trip even though its file will be gone.
    mixer.get_deck(1)->set_name("Jingles");
    const auto project = dir / "show.tvpj";
    ASSERT_TRUE(commands.save_to(project.string()));
    std::filesystem::remove(second);

    commands.reset_to_defaults();
    prompts.files.push_back(project.string());
    // Opening gives no message box. The deck whose file is missing comes back in the error state
    // with its name and path, and deck 1 still loads.
    commands.open_project();
    EXPECT_TRUE(prompts.boxes.empty());
    const Deck& deck = *mixer.get_deck(1);
    EXPECT_EQ(deck.name(), "Jingles");
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_EQ(deck.file_path(), second);
    EXPECT_TRUE(deck_commands._is_missing_local_deck_file(deck));
    EXPECT_NE(mixer.get_deck(0)->state(), Deck::State::empty);
    EXPECT_EQ(current_file, project.string());
    EXPECT_FALSE(modified);
    EXPECT_EQ(statuses.back(), "Opened: show.tvpj");

    // Saving again writes the same bytes, so a deck whose file is missing is written back
    // unchanged.
    const std::string before = read_text(project);
    commands.save_project();
    EXPECT_EQ(read_text(project), before);
}

class TenDeckProjectCommandsTest : public ProjectCommandsTest {
  protected:
    TenDeckProjectCommandsTest() : ProjectCommandsTest(10) {}
};

TEST_F(TenDeckProjectCommandsTest, DecksBeyondTheWindowAreIgnored) {
    ASSERT_TRUE(mixer.get_deck(0)->load_file(track("any.wav")));
    Record record = mixer.get_deck(0)->to_dict();
    ProjectData data;
    // Twelve deck records, each with an empty effects entry, go to a mixer of ten decks. Only the
    // first ten are used, and there is no deck 11.
    for (int n = 1; n <= 12; ++n) {
        record.set("name", "Show " + std::to_string(n));
        data.decks.push_back(record);
        data.deck_effects.emplace_back();
    }
    commands.reset_to_defaults();
    commands.load_project_data(data);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mixer.get_deck(i)->name(), "Show " + std::to_string(i + 1));
    EXPECT_EQ(mixer.get_deck(10), nullptr);
}

TEST_F(ProjectCommandsTest, VanishedRecentFileIsRemovedWithItsMessage) {
    const std::string kept = track("kept.wav");
    const std::string vanished = track("vanished.wav");
    settings.add_recent_file(kept);
    settings.add_recent_file(vanished);
    std::filesystem::remove(vanished);
    // A recent file that no longer exists gives one error box, is dropped from the list, and loads
    // nothing.
    commands.open_recent(vanished);
    EXPECT_EQ(prompts.boxes,
              std::vector<std::string>{"Error: File not found. Removed from recent files."});
    EXPECT_EQ(settings.get_recent_files(), std::vector<std::string>{kept});
    EXPECT_FALSE(deck_one_loaded());
    EXPECT_FALSE(modified);

    // A file that does exist loads into deck 1 and marks the project modified.
    commands.open_recent(kept);
    EXPECT_EQ(mixer.get_deck(0)->file_path(), kept);
    EXPECT_TRUE(modified);
    ASSERT_EQ(commands.recent_items().size(), 1u);
    // Labels are numbered from 1 with a leading "&", the menu mnemonic marker.
    EXPECT_EQ(commands.recent_items()[0].label, "&1. kept.wav");

    // A stream address whose server is gone still loads: the decoder
    // starts, and the stream's own error arrives when it plays. The entry
    // stays and moves to the top.
    const std::string dead = "http://127.0.0.1:9/gone.mp3";
    settings.add_recent_file(dead);
    // Adding an entry puts it at the top, so kept comes first and the stream address second.
    settings.add_recent_file(kept);
    ASSERT_EQ(commands.recent_items()[1].label, "&2. " + dead);
    prompts.boxes.clear();
    commands.open_recent(dead);
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_EQ(statuses.back(), "Loaded stream: " + dead);
    // Opening the stream moves its entry back to the top.
    EXPECT_EQ(settings.get_recent_files(), (std::vector<std::string>{dead, kept}));
}

TEST_F(ProjectCommandsTest, UnreadableProjectLeavesTheShowAlone) {
    const auto good = dir / "good.tvpj";
    ASSERT_TRUE(mixer.get_deck(0)->load_file(track("any.wav")));
    // A valid save supplies the text that the truncated case cuts in half.
    ASSERT_TRUE(commands.save_to(good.string()));
    const std::string text = read_text(good);

    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"not text", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x00\x01", 21)},
        {"truncated", text.substr(0, text.size() / 2)},
        {"enormous", "[General]\ndeck_count = " + std::string(5000000, '9') + "\n"},
    };
    const auto fifo = dir / "fifo.tvpj";
    // Opening a FIFO for reading blocks until a writer appears, so this case finishes only if
    // open_project returns from it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = dir / "huge.tvpj";
    {
        std::ofstream out(huge, std::ios::binary);
        out << "[General]\ndeck_count = 2\n";
        // Seeking to 100 << 20 = 104857600 bytes and writing there leaves a file of about 100 MB
        // behind a valid header.
        out.seekp(100 << 20);
        out << "\n";
    }
    const struct {
        const char* name;
        std::filesystem::path path;
    } files[] = {{"a pipe with no writer", fifo},
                 {"a device that never ends", "/dev/zero"},
                 {"a folder", dir.path()},
                 {"100 MB", huge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bad = dir / "bad.tvpj";
        std::ofstream(bad, std::ios::binary) << c.content;
        make_a_show();
        const std::string bound = current_file;
        prompts.boxes.clear();
        // No answers the unsaved-changes question without saving. The second box must then be the
        // open error.
        prompts.answers = {wxNO};
        prompts.files.push_back(bad.string());
        commands.open_project();
        ASSERT_EQ(prompts.boxes.size(), 2u);
        EXPECT_EQ(prompts.boxes[1].rfind("Error: Failed to open project: ", 0), 0u)
            << prompts.boxes[1];
        // After each failure deck 1 still holds the opener, and the project's unsaved state and
        // binding are unchanged.
        EXPECT_EQ(mixer.get_deck(0)->file_path(), (dir / "opener.wav").string());
        EXPECT_TRUE(modified);
        EXPECT_EQ(current_file, bound);
    }
    for (const auto& c : files) {
        SCOPED_TRACE(c.name);
        make_a_show();
        prompts.boxes.clear();
        prompts.answers = {wxNO};
        prompts.files.push_back(c.path.string());
        commands.open_project();
        ASSERT_EQ(prompts.boxes.size(), 2u);
        EXPECT_EQ(prompts.boxes[1].rfind("Error: Failed to open project: ", 0), 0u)
            << prompts.boxes[1];
        EXPECT_EQ(mixer.get_deck(0)->file_path(), (dir / "opener.wav").string());
    }
}

// ---- The show journal offered back at start (ShowJournalRestore) ----------

class ShowJournalRestoreTest : public ProjectCommandsTest {
  protected:
    ShowJournalRestore::Target target() {
        // The target bundles what a restore changes. Its speak callback collects the question as
        // it is read out.
        return {mixer,        commands, deck_commands,
                prompts,      nullptr,  [this](const std::string& text) { spoken.push_back(text); },
                current_file, modified};
    }
    std::filesystem::path journal() const { return dir / "show_journal.tvpj"; }

    std::vector<std::string> spoken;
};

TEST_F(ShowJournalRestoreTest, TheAnswerDecidesBetweenTheKeptShowAndAFreshOne) {
    // A show as the journal of a killed run holds it.
    make_a_show();
    // The show is given a renamed deck, solo mode and active deck 2, so a restore can be told
    // apart from the defaults the test resets to.
    mixer.get_deck(0)->set_name("Opener");
    mixer.set_mode(Mixer::Mode::solo);
    ShowJournalRecord record;
    record.project = commands.get_project_data();
    record.saved_at = "2026-12-16 22:30:05";
    record.project_file = (dir / "morning.tvpj").string();
    record.project_modified = true;
    record.active_deck = 2;
    record.decks.resize(4);
    const std::string text = record.to_text();
    commands.reset_to_defaults();
    current_file.clear();
    modified = false;

    const std::string question =
        "Restore Show: Tarvio did not close normally. Restore the show from 2026-12-16 "
        "22:30:05?";
    const struct {
        const char* name;
        int answer;
        ShowJournalRestore::Outcome outcome;
    } cases[] = {{"No", wxNO, ShowJournalRestore::Outcome::declined},
                 {"Yes", wxYES, ShowJournalRestore::Outcome::restored}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal is written again on each round, because a declined offer removes it.
        std::ofstream(journal()) << text;
        prompts.boxes.clear();
        spoken.clear();
        prompts.answers = {c.answer};
        EXPECT_EQ(ShowJournalRestore::offer(journal(), target()), c.outcome);
        EXPECT_EQ(prompts.boxes, std::vector<std::string>{question});
        // The spoken question drops the box title: "Restore Show: " is 14 characters.
        EXPECT_EQ(spoken, std::vector<std::string>{question.substr(14)});
        const bool restored = c.outcome == ShowJournalRestore::Outcome::restored;
        EXPECT_EQ(mixer.get_deck(0)->name(), restored ? "Opener" : "Deck 1");
        EXPECT_EQ(mixer.mode(), restored ? Mixer::Mode::solo : Mixer::Mode::mixer);
        EXPECT_EQ(mixer.active_deck_index.load(), restored ? 2 : 0);
        EXPECT_EQ(current_file, restored ? (dir / "morning.tvpj").string() : "");
        EXPECT_EQ(modified, restored);
        if (!restored) {
            // Declining moves the journal to a ".bak" copy with the same text.
            EXPECT_FALSE(std::filesystem::exists(journal()));
            EXPECT_EQ(read_text(dir / "show_journal.tvpj.bak"), text) << "kept as a backup";
        }
    }
}

/// A 16-bit stereo WAV of `frames` frames at 48 kHz; `finished`: with its
/// sizes in the header, otherwise as a killed recorder leaves it (sizes 0).
void write_wav(const std::filesystem::path& path, std::uint32_t frames, bool finished = true) {
    // The lambdas write integers little-endian, as WAV requires.
    auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [](std::string& out, std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    };
    // Each frame is 2 channels × 2 bytes = 4 bytes, so 4800 frames make 19200 data bytes. The
    // 32-bit size limits how many frames a call can take.
    const std::uint32_t data = frames * 4;
    std::string out = "RIFF";
    // After the 8-byte RIFF header, the rest of the header is 36 bytes. The data size field
    // therefore sits at offset 40, where the repair check looks.
    u32(out, finished ? 36 + data : 0);
    out += "WAVEfmt ";
    u32(out, 16);
    u16(out, 1);
    u16(out, 2);
    u32(out, 48000);
    u32(out, 48000 * 4);
    u16(out, 4);
    u16(out, 16);
    out += "data";
    u32(out, finished ? data : 0);
    // The sample bytes are an arbitrary repeating pattern.
    for (std::uint32_t i = 0; i < data; ++i)
        out.push_back(static_cast<char>(i % 7));
    std::ofstream(path, std::ios::binary) << out;
}

// Decks that were on air come back paused at their positions, the others
// loaded at theirs; recordings the journal names are repaired and named in
// the question; a missing one is not.
TEST_F(ShowJournalRestoreTest, DecksOnAirComeBackPausedAndRecordingsAreNamed) {
    struct DeckCase {
        bool playing;
        double position;
        Deck::State state;
    };
    // Decks that were playing come back paused at their positions, and the others come back loaded
    // at theirs.
    const DeckCase decks[] = {{true, 1.5, Deck::State::paused},
                              {false, 0.75, Deck::State::loaded},
                              {true, 0.0, Deck::State::paused},
                              {false, 0.0, Deck::State::loaded}};
    ShowJournalRecord record;
    for (int i = 0; i < 4; ++i) {
        const auto file = dir / ("deck" + std::to_string(i) + ".wav");
        write_wav(file, 48000 * 3);
        ASSERT_TRUE(mixer.get_deck(i)->load_file(file.string()));
        record.decks.push_back({decks[i].playing, decks[i].position});
    }
    const auto master = dir / "show_master.wav";
    const auto deck_take = dir / "deck1_Opener_take.wav";
    write_wav(master, 4800, false);
    write_wav(deck_take, 2400, false);
    // The third recording does not exist, and it is left out of the question.
    record.recordings = {master.string(), deck_take.string(), (dir / "gone.wav").string()};
    // Entering solo mode again puts the decks' records back: the transport
    // must come after it.
    mixer.set_mode(Mixer::Mode::solo);
    record.project = commands.get_project_data();
    record.saved_at = "2026-12-16 22:30:05";
    commands.reset_to_defaults();
    std::ofstream(journal()) << record.to_text();

    prompts.answers = {wxYES};
    ASSERT_EQ(ShowJournalRestore::offer(journal(), target()),
              ShowJournalRestore::Outcome::restored);
    const std::string question =
        "Tarvio did not close normally. Restore the show from 2026-12-16 22:30:05?\n\n"
        "Recordings of that show: show_master.wav, deck1_Opener_take.wav";
    EXPECT_EQ(prompts.boxes, std::vector<std::string>{"Restore Show: " + question});
    EXPECT_EQ(spoken, std::vector<std::string>{question});
    for (const auto& file : {master, deck_take}) {
        const std::string text = read_text(file);
        // The unfinished files had zeros at bytes 40–43. The restore must have written a data size
        // there.
        EXPECT_NE(text.substr(40, 4), std::string(4, '\0')) << file << ": data size repaired";
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Deck& deck = *mixer.get_deck(i);
        EXPECT_EQ(deck.state(), decks[i].state);
        // Even the decks that were on air come back without playing.
        EXPECT_FALSE(deck.is_playing.load()) << "nothing plays by itself";
        EXPECT_NEAR(deck.get_position_seconds(), decks[i].position, 0.01);
    }
}

TEST_F(ShowJournalRestoreTest, ADamagedOrEmptyJournalAsksNothing) {
    // When there is no journal, there is no question and nothing to report.
    EXPECT_EQ(ShowJournalRestore::offer(journal(), target()), ShowJournalRestore::Outcome::none);

    // This journal has only its header fields. It is reported as damaged and renamed with a
    // ".damaged" suffix.
    std::ofstream(journal()) << "[Journal]\nformat = 1\nsaved_at = now\n";
    EXPECT_EQ(ShowJournalRestore::offer(journal(), target()), ShowJournalRestore::Outcome::damaged);
    EXPECT_FALSE(std::filesystem::exists(journal()));
    EXPECT_TRUE(std::filesystem::exists(dir / "show_journal.tvpj.damaged"));

    // A journal of a show that held nothing is dropped without a question.
    ShowJournalRecord blank;
    // A journal taken from the default, empty show is removed without asking. No question box
    // appears anywhere in this test.
    blank.project = commands.get_project_data();
    blank.saved_at = "2026-12-16 22:30:05";
    std::ofstream(journal()) << blank.to_text();
    EXPECT_EQ(ShowJournalRestore::offer(journal(), target()), ShowJournalRestore::Outcome::none);
    EXPECT_FALSE(std::filesystem::exists(journal()));
    EXPECT_TRUE(prompts.boxes.empty());
}

}  // namespace
}  // namespace tarvio::test
