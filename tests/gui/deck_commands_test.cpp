// DeckCommands without a window: a real mixer on the offline engine, the
// user's answers given by the test, and every report the window would get
// recorded.
#include "gui/deck_commands.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/decks/deck.h"
#include "audio/mixer_fixture.h"
#include "audio/sources/input_device_info.h"
#include "config/config_manager.h"
#include "support/scripted_prompts.h"

namespace tarvio::test {
namespace {

// The tests below use decks 0 to 3 of the fixture's mixer.
class DeckCommandsTest : public MixerFixture {
  protected:
    DeckCommandsTest() : MixerFixture(2048, 4) {}

    // Each callback only counts or records what it is given, so tests can check what the window
    // would have been told.
    DeckCommands::Callbacks callbacks() {
        DeckCommands::Callbacks result;
        result.deck_changed = [this](Deck&) { ++changed; };
        result.status = [this](const std::string& text) { statuses.push_back(text); };
        result.playback_error = [this](Deck&, const std::string& message) {
            playback_errors.push_back(message);
        };
        result.project_modified = [this] { ++modified; };
        return result;
    }

    /// A decodable WAV file of a short tone.
    std::filesystem::path tone(const std::string& name) {
        // The tone is written as 16-bit PCM WAV at 48000 Hz, so a deck can decode it for real.
        const auto path = dir / name;
        write_sound_file(path, sine(4800, 440.0, 48000), 2, 48000,
                         SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }

    // Audio counts as held if either the mixer's cache has the deck's id or the deck still has a
    // reader; "dropped" means both are gone.
    bool has_cached_audio(const Deck& deck) {
        return mixer.loaded_audio_cache().contains(deck.deck_id) || deck.reader() != nullptr;
    }

    ConfigManager settings;
    ScriptedPrompts prompts;
    int changed = 0;
    int modified = 0;
    std::vector<std::string> statuses;
    std::vector<std::string> playback_errors;
    // Declared after the members it uses, since members are built in declaration order: mixer,
    // settings, prompts and the counters the callbacks touch must exist first.
    DeckCommands commands{mixer, settings, prompts, nullptr, nullptr, callbacks()};
};

using Command = void (DeckCommands::*)(Deck&);

// No answer is queued for any prompt, so each command asks once, is cancelled, and must leave the
// deck's source, state, name, intro and cached audio as they were.
TEST_F(DeckCommandsTest, CancelledDialogChangesNothing) {
    const struct {
        const char* name;
        Command command;
    } cases[] = {
        {"load file", &DeckCommands::load_file},
        {"load URL", &DeckCommands::load_url},
        {"load sound card input", &DeckCommands::load_soundcard_input},
        {"set intro file", &DeckCommands::set_intro_file},
        {"rename", &DeckCommands::rename},
    };
    // give_audio puts audio on deck 0, so the deck starts loaded with cached audio.
    Deck& deck = give_audio(0, constant(100, 0.5f));
    deck.set_intro_file(std::string("intro.wav"));
    const auto source = deck.file_path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int asked = prompts.questions;
        (commands.*c.command)(deck);
        EXPECT_EQ(prompts.questions, asked + 1);
        EXPECT_EQ(deck.file_path(), source);
        EXPECT_EQ(deck.state(), Deck::State::loaded);
        EXPECT_EQ(deck.name(), "Deck 1");
        EXPECT_EQ(deck.intro_file(), std::optional<std::string>("intro.wav"));
        EXPECT_TRUE(has_cached_audio(deck));
    }
    // A cancelled command shows no message box, no status, marks nothing changed or modified, and
    // adds no recent file.
    EXPECT_TRUE(prompts.boxes.empty());
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(modified, 0);
    EXPECT_TRUE(settings.get_recent_files().empty());
}

// Each case queues an answer that cannot be opened; the command must show exactly one error box
// and leave the deck in the error state, without a status, a modified mark or a recent file.
TEST_F(DeckCommandsTest, FailedLoadLeavesTheDeckInErrorWithItsMessage) {
    const auto missing = (dir / "gone.wav").string();
    const struct {
        const char* name;
        std::function<void()> answer;
        Command command;
        const char* box;
    } cases[] = {
        {"file", [&] { prompts.files.push_back(missing); }, &DeckCommands::load_file,
         "Error: Failed to load audio file"},
        {"address that is no stream", [&] { prompts.texts.push_back("  " + missing + " "); },
         &DeckCommands::load_url, "Error: Failed to load stream"},
        {"sound card input",
         [&] {
             InputDeviceInfo device;
             // An input id the test expects no device to have, so opening it fails.
             device.id = 9999;
             device.name = "None";
             prompts.devices.push_back(device);
         },
         &DeckCommands::load_soundcard_input, "Error: Failed to open sound card input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deck 1 gets fresh audio in each iteration, so every case starts from a loaded deck.
        Deck& deck = give_audio(1, constant(100, 0.5f));
        prompts.boxes.clear();
        c.answer();
        (commands.*c.command)(deck);
        EXPECT_EQ(prompts.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(deck.state(), Deck::State::error);
    }
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(modified, 0);
    EXPECT_TRUE(settings.get_recent_files().empty());
}

// 8193 is one past 8 KiB and 1 << 20 is 1 MiB; both are refused with the same box, the deck keeps
// its old file, and Deck::load_file refuses the address as well.
TEST_F(DeckCommandsTest, AnAddressTooLongToBeASourceIsRefusedWithItsReason) {
    const auto old = tone("old.wav").string();
    Deck& deck = *mixer.get_deck(0);
    ASSERT_TRUE(deck.load_file(old));
    for (const std::size_t length : {std::size_t{8193}, std::size_t{1} << 20}) {
        SCOPED_TRACE(length);
        prompts.boxes.clear();
        std::string address = "http://radio.example/";
        // resize pads the address with 'x' up to exactly the length being tried.
        address.resize(length, 'x');
        prompts.texts.push_back(address);
        commands.load_url(deck);
        EXPECT_EQ(prompts.boxes,
                  std::vector<std::string>{
                      "Error: The address is longer than 8 KiB and cannot be loaded."});
        EXPECT_EQ(deck.file_path(), old) << "the deck keeps its source";
        EXPECT_FALSE(deck.load_file(address)) << "nor does the deck itself take it";
        // Reloading the old file makes the next length start from the same loaded deck, whatever
        // the refused load_file left behind.
        ASSERT_TRUE(deck.load_file(old));
    }
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(modified, 0);
}

// Each command that gives the deck a new source, or none, must drop the cached audio of the old
// one and mark the project modified exactly once.
TEST_F(DeckCommandsTest, NewSourceDropsTheAudioOfTheOldOne) {
    const auto next = tone("next.wav").string();
    const struct {
        const char* name;
        std::function<void()> answer;
        Command command;
        Deck::State state;
    } cases[] = {
        {"load file", [&] { prompts.files.push_back(next); }, &DeckCommands::load_file,
         Deck::State::loaded},
        {"load URL with a path", [&] { prompts.texts.push_back(next); }, &DeckCommands::load_url,
         Deck::State::loaded},
        {"unload", [] {}, &DeckCommands::unload, Deck::State::empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deck& deck = give_audio(2, constant(100, 0.5f));
        const int modified_before = modified;
        c.answer();
        (commands.*c.command)(deck);
        EXPECT_EQ(deck.state(), c.state);
        EXPECT_FALSE(has_cached_audio(deck));
        EXPECT_EQ(modified, modified_before + 1);
    }
    // load_file reports the base name and load_url the whole text it was given; unload reports
    // nothing.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Loaded: next.wav", "Loaded stream: " + next}));
    EXPECT_EQ(settings.get_recent_files().front(), next);
}

// Each case makes the readiness check fail: it must return false, report exactly one reason naming
// the deck, and leave no cached audio; an empty deck stays empty, the others turn to error.
TEST_F(DeckCommandsTest, ReadinessCheckNamesWhyADeckCannotPlay) {
    const struct {
        const char* name;
        std::function<Deck&()> prepare;
        const char* message;
        Deck::State state;
    } cases[] = {
        {"empty deck", [&]() -> Deck& { return *mixer.get_deck(0); }, "Deck is empty",
         Deck::State::empty},
        {"missing file",
         [&]() -> Deck& {
             const auto path = tone("vanished.wav");
             Deck& deck = *mixer.get_deck(1);
             EXPECT_TRUE(deck.load_file(path.string()));
             // The audio is cached before the file is removed, so the check must also drop audio
             // the deck already holds.
             EXPECT_TRUE(mixer.ensure_deck_loaded(deck));
             std::filesystem::remove(path);
             return deck;
         },
         "Cannot play 'Deck 2': file not found (vanished.wav)", Deck::State::error},
        {"audio that cannot be decoded",
         [&]() -> Deck& {
             Deck& deck = *mixer.get_deck(2);
             EXPECT_TRUE(deck.load_file(file.string()));  // a file of one letter
             return deck;
         },
         "Cannot play 'Deck 3': audio could not be loaded", Deck::State::error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        playback_errors.clear();
        Deck& deck = c.prepare();
        EXPECT_FALSE(commands._ensure_deck_ready_for_playback(deck));
        EXPECT_EQ(playback_errors, std::vector<std::string>{c.message});
        EXPECT_EQ(deck.state(), c.state);
        EXPECT_FALSE(has_cached_audio(deck));
    }

    playback_errors.clear();
    // A deck with a decodable file passes the check with no error and keeps its audio cached,
    // ready to play.
    Deck& ready = *mixer.get_deck(3);
    ASSERT_TRUE(ready.load_file(tone("ready.wav").string()));
    EXPECT_TRUE(commands._ensure_deck_ready_for_playback(ready));
    EXPECT_TRUE(playback_errors.empty());
    EXPECT_TRUE(has_cached_audio(ready));
}

}  // namespace
}  // namespace tarvio::test
