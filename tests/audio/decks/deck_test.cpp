// Deck: state table, loading rules, transport, seeking, gains, project path
// memory and the render thread's end of playback.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "audio/decks/deck.h"
#include "audio/fake_source.h"
#include "config/defaults.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using test::FakeSources;
using test::LogCapture;
using test::TempDir;

// Silent stereo audio of the given length, two interleaved samples per frame, so frames_of(1000)
// holds 2000 floats and frames_of(180 * 48000) lasts 180 seconds at 48000 Hz.
std::shared_ptr<DecodedAudio> frames_of(std::size_t frames, int rate = 48000) {
    auto audio = std::make_shared<DecodedAudio>();
    audio->samples.assign(frames * 2, 0.0f);
    audio->sample_rate = rate;
    return audio;
}

class DeckTest : public testing::Test {
  protected:
    // Deck id 3, which is why its default name is "Deck 3" and every recorded change starts with
    // "3:".
    DeckTest() : deck(3, 48000, 2048) {
        // One byte is enough: loading a local file here only needs the path to exist, as the
        // missing-file cases show by failing with "File not found".
        std::ofstream(file) << "x";
        // Fake factories stand in for network streams and soundcard inputs; sources.last and
        // last_url record what the deck asked them for.
        deck.sources = sources.factories();
        // Each change is recorded as "id:from>to", the form the transport test compares its whole
        // list against.
        deck.on_state_change = [this](int id, Deck::State from, Deck::State to) {
            changes.push_back(std::to_string(id) + ":" + std::string(Deck::state_text(from)) + ">" +
                              std::string(Deck::state_text(to)));
        };
    }
    /// Puts a fresh deck into a state through the public operations.
    void bring_to(Deck& d, std::string_view state) {
        // StateTable builds a fresh Deck per case, so the fakes are installed on it here as well.
        d.sources = sources.factories();
        if (state == DECK_STATE_EMPTY)
            return;
        // Loading a missing file is how error is reached; the false return is expected and
        // ignored.
        if (state == DECK_STATE_ERROR) {
            d.load_file((dir / "missing.wav").string());
            return;
        }
        ASSERT_TRUE(d.load_file(file.string()));
        // Paused is reached by play then pause, since pause on a merely loaded deck leaves it
        // loaded.
        if (state == DECK_STATE_PLAYING || state == DECK_STATE_PAUSED)
            d.play();
        if (state == DECK_STATE_PAUSED)
            d.pause();
    }

    TempDir dir{"tarvio-deck"};
    std::filesystem::path file = dir / "song.wav";
    FakeSources sources;
    // Before the deck: its notifier may still report into it while the deck goes.
    std::vector<std::string> changes;
    Deck deck;
};

TEST_F(DeckTest, StartsEmptyWithItsDefaults) {
    EXPECT_EQ(deck.name(), "Deck 3");
    EXPECT_EQ(deck.state(), Deck::State::empty);
    EXPECT_EQ(deck.output_device_name(), "default");
    EXPECT_FALSE(deck.output_device_id());
    EXPECT_EQ(deck.volume.load(), 1.0);
    EXPECT_EQ(deck.rms_level_db.load(), -60.0f);
}

// The deck's info record tells what the deck is doing: what its operations
// set, not what it was built with.
TEST_F(DeckTest, InfoTellsWhatTheDeckIsDoing) {
    // An absent key reads as "<missing>", which equals no expected value, including the empty
    // Value{} that unset fields must hold.
    const auto read = [](const Record& info, const std::string& key) {
        const Value* value = info.find(key);
        return value ? *value : Value{std::string("<missing>")};
    };
    const Record empty = deck.get_info();
    EXPECT_EQ(read(empty, "state"), Value{std::string(DECK_STATE_EMPTY)});
    // Unset fields are present in the record but empty, unlike a key that is missing.
    EXPECT_EQ(read(empty, "file_path"), Value{});
    EXPECT_EQ(read(empty, "output_device_id"), Value{});
    EXPECT_EQ(read(empty, "volume"), Value{1.0});
    EXPECT_EQ(read(empty, "is_playing"), Value{false});

    deck.set_name("Jingles");
    deck.set_volume(0.5);
    deck.set_balance(-0.25);
    deck.set_mute(true);
    deck.set_loop(true);
    deck.set_intro_file("intro.wav");
    deck.set_output_device(2, "Speakers");
    ASSERT_TRUE(deck.load_file(file.string()));
    // Gives the deck 1000 frames so the seek to 500 lands inside the file and is reported as the
    // position.
    deck.set_reader(std::make_shared<FileReader>(frames_of(1000)));
    deck.play();
    deck.seek_samples(500);
    deck.pause();
    const Record info = deck.get_info();
    const std::pair<const char*, Value> expected[] = {
        {"id", Value{std::int64_t{3}}},
        {"name", Value{std::string("Jingles")}},
        {"state", Value{std::string(DECK_STATE_PAUSED)}},
        {"file_path", Value{file.string()}},
        {"intro_file", Value{std::string("intro.wav")}},
        {"is_stream", Value{false}},
        {"output_device_id", Value{std::int64_t{2}}},
        {"output_device_name", Value{std::string("Speakers")}},
        {"volume", Value{0.5}},
        {"balance", Value{-0.25}},
        {"mute", Value{true}},
        {"loop", Value{true}},
        {"is_playing", Value{false}},
        {"is_paused", Value{true}},
        {"position", Value{std::int64_t{500}}},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(read(info, key), value) << key;
    // Comparing sizes makes the expected list exhaustive: any extra key in the record fails.
    EXPECT_EQ(info.size(), std::size(expected));

    // A lowercase scheme makes the same deck a stream, served by the fake factory.
    ASSERT_TRUE(deck.load_file("https://radio.example/live"));
    EXPECT_EQ(read(deck.get_info(), "is_stream"), Value{true});
}

// Each case takes a fresh deck to the from state through public operations, applies one event and
// checks the resulting state; note that error plus play gives playing, while error plus stop stays
// error.
TEST_F(DeckTest, StateTable) {
    struct Case {
        std::string_view from;
        const char* event;
        std::string_view to;
    } cases[] = {
        {DECK_STATE_EMPTY, "play", DECK_STATE_EMPTY},
        {DECK_STATE_LOADED, "play", DECK_STATE_PLAYING},
        {DECK_STATE_PAUSED, "play", DECK_STATE_PLAYING},
        {DECK_STATE_ERROR, "play", DECK_STATE_PLAYING},
        {DECK_STATE_PLAYING, "pause", DECK_STATE_PAUSED},
        {DECK_STATE_PAUSED, "pause", DECK_STATE_PAUSED},
        {DECK_STATE_LOADED, "pause", DECK_STATE_LOADED},
        {DECK_STATE_PLAYING, "stop", DECK_STATE_LOADED},
        {DECK_STATE_PAUSED, "stop", DECK_STATE_LOADED},
        {DECK_STATE_ERROR, "stop", DECK_STATE_ERROR},
        {DECK_STATE_EMPTY, "stop", DECK_STATE_EMPTY},
        {DECK_STATE_PLAYING, "load", DECK_STATE_LOADED},
        {DECK_STATE_PLAYING, "load missing", DECK_STATE_ERROR},
        {DECK_STATE_PAUSED, "unload", DECK_STATE_EMPTY},
        {DECK_STATE_PLAYING, "source error", DECK_STATE_ERROR},
    };
    for (const auto& c : cases) {
        Deck d(1, 48000, 2048);
        std::string event = c.event;
        // bring_to cannot produce a failing stream, so this case loads a URL, plays it, and lets
        // the fake source report a failure.
        if (event == "source error") {
            d.sources = sources.factories();
            ASSERT_TRUE(d.load_file("http://radio.example/live"));
            d.play();
        } else {
            bring_to(d, c.from);
        }
        // Checks the setup first, so a case that never reached its from state cannot pass by
        // testing another transition.
        ASSERT_EQ(Deck::state_text(d.state()), c.from) << event;
        if (event == "play")
            d.play();
        if (event == "pause")
            d.pause();
        if (event == "stop")
            d.stop();
        if (event == "load")
            d.load_file(file.string());
        if (event == "load missing")
            d.load_file((dir / "nope.wav").string());
        if (event == "unload")
            d.unload();
        if (event == "source error")
            (*sources.last)->fail("connection lost");
        EXPECT_EQ(Deck::state_text(d.state()), c.to) << c.from << " + " << event;
    }
}

TEST_F(DeckTest, TransportFlagsAndHooks) {
    // Playing an empty deck returns false and fires no hook.
    EXPECT_FALSE(deck.play());  // empty: false, nothing changes
    EXPECT_TRUE(changes.empty());
    ASSERT_TRUE(deck.load_file(file.string()));
    EXPECT_TRUE(deck.play());
    // A second play returns true but records no second change, as the expected list shows.
    EXPECT_TRUE(deck.play());  // already playing
    EXPECT_TRUE(deck.is_playing.load());
    deck.seek_samples(500);
    deck.pause();
    EXPECT_TRUE(deck.is_paused.load());
    EXPECT_FALSE(deck.is_playing.load());
    deck.toggle_play_pause();
    EXPECT_TRUE(deck.is_playing.load());
    EXPECT_EQ(deck.position.frames(), 500);  // pause keeps the place
    // Stop rewinds to 0 and returns to loaded, not to empty.
    deck.stop();
    EXPECT_EQ(deck.position.frames(), 0);
    EXPECT_EQ(changes,
              (std::vector<std::string>{"3:empty>loaded", "3:loaded>playing", "3:playing>paused",
                                        "3:paused>playing", "3:playing>loaded"}));
}

TEST_F(DeckTest, AFailingStateHookIsLoggedAndIgnored) {
    LogCapture log("deck");
    // The hook's exception is caught and logged by the deck; the load still succeeds and the state
    // still changes.
    deck.on_state_change = [](int, Deck::State, Deck::State) {
        throw std::runtime_error("hook broke");
    };
    EXPECT_TRUE(deck.load_file(file.string()));
    EXPECT_EQ(deck.state(), Deck::State::loaded);
    EXPECT_EQ(log.texts("ERROR"),
              (std::vector<std::string>{"Error in state change callback: hook broke"}));
}

TEST_F(DeckTest, StopKeepsErrorButRewinds) {
    deck.load_file((dir / "missing.wav").string());
    // Without decoded frames this sets position 100 unclamped, so the rewind to 0 below comes from
    // stop, even though stop keeps the error state.
    deck.seek_samples(100);
    deck.stop();
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_EQ(deck.position.frames(), 0);
}

TEST_F(DeckTest, LoadingLocalFilesAndFailures) {
    LogCapture log("deck");
    ASSERT_TRUE(deck.load_file(file.string()));
    EXPECT_EQ(deck.file_path(), file.string());
    EXPECT_FALSE(deck.is_stream());
    // A scheme in capitals is a local path, and there is no such file.
    EXPECT_FALSE(deck.load_file("HTTP://radio.example/live"));
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_EQ(log.texts("ERROR"),
              (std::vector<std::string>{
                  "Error loading file in Deck 3: File not found: HTTP://radio.example/live"}));
    // An empty last_url shows no stream factory was called.
    EXPECT_EQ(sources.last_url, "");
}

TEST_F(DeckTest, StreamsAndInputsUseTheirSources) {
    LogCapture log("deck");
    ASSERT_TRUE(deck.load_file("https://radio.example/live"));
    EXPECT_EQ(sources.last_url, "https://radio.example/live");
    EXPECT_TRUE(deck.is_stream());
    // Rate and channel count come from the fake stream source, not from a file.
    EXPECT_EQ(deck.sample_rate(), 48000);
    EXPECT_EQ(deck.channels(), 2);
    test::FakeSource* stream = *sources.last;
    EXPECT_EQ(deck._handler_for_render(), stream);

    // Loading an input stops the stream; a local file then stops the input.
    ASSERT_TRUE(deck.load_soundcard_input(4, "USB Mic"));
    // Each new source stops the one before it exactly once.
    EXPECT_EQ(stream->stops.load(), 1);
    EXPECT_TRUE(deck.is_soundcard_input());
    // An input's path is "[Input] " followed by the device name.
    EXPECT_EQ(deck.file_path(), "[Input] USB Mic");
    EXPECT_EQ(deck.soundcard_device_id(), 4);
    test::FakeSource* input = *sources.last;
    ASSERT_TRUE(deck.load_file(file.string()));
    EXPECT_EQ(input->stops.load(), 1);
    EXPECT_FALSE(deck.is_stream());
    EXPECT_FALSE(deck.is_soundcard_input());
    EXPECT_FALSE(deck.soundcard_device_id());
    // A local file has no handler for the render thread.
    EXPECT_EQ(deck._handler_for_render(), nullptr);
    EXPECT_EQ(deck._project_file_for_save(), file.string());  // the file, not the input

    // Sources that refuse to start.
    sources.starts = false;
    EXPECT_FALSE(deck.load_file("http://radio.example/down"));
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_FALSE(deck.load_soundcard_input(7, "Gone"));
    EXPECT_EQ(deck.stream_handler(), nullptr);
    EXPECT_EQ(log.texts("ERROR"),
              (std::vector<std::string>{"Failed to start stream on Deck 3",
                                        "Failed to open soundcard input on Deck 3"}));

    // A stream that fails later logs and marks the deck, keeping is_playing.
    sources.starts = true;
    ASSERT_TRUE(deck.load_file("http://radio.example/live"));
    deck.play();
    log.clear();
    (*sources.last)->fail("server went away");
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_TRUE(deck.is_playing.load());
    EXPECT_EQ(log.texts("ERROR"),
              (std::vector<std::string>{"Stream error on Deck 3: server went away"}));
}

TEST_F(DeckTest, UnloadKeepsSettingsAndIntro) {
    deck.set_name("Jingles");
    deck.set_volume(0.5);
    deck.set_loop(true);
    deck.set_intro_file("intro.wav");
    deck.set_output_device(2, "Speakers");
    ASSERT_TRUE(deck.load_file(file.string()));
    deck.set_reader(std::make_shared<FileReader>(frames_of(100)));
    deck.play();
    deck.unload();
    EXPECT_EQ(deck.state(), Deck::State::empty);
    // Unload clears the loaded media (path, audio, rate, playing) but keeps the name, volume,
    // loop, intro and output device.
    EXPECT_FALSE(deck.file_path());
    EXPECT_FALSE(deck.audio_data());
    EXPECT_FALSE(deck.sample_rate());
    EXPECT_FALSE(deck.is_playing.load());
    EXPECT_EQ(deck.name(), "Jingles");
    EXPECT_EQ(deck.volume.load(), 0.5);
    EXPECT_TRUE(deck.loop.load());
    EXPECT_EQ(deck.intro_file(), "intro.wav");
    EXPECT_EQ(deck.output_device_id(), 2);
    // Clearing the device resets the name to "default"; an empty intro clears it.
    deck.set_output_device(std::nullopt, "");
    EXPECT_EQ(deck.output_device_name(), "default");
    deck.set_intro_file("");
    EXPECT_FALSE(deck.intro_file());
}

// Positive balance lowers the left side: volume 0.8 with balance 0.5 gives left 0.8 × (1 − 0.5) =
// 0.4 and right 0.8; balance −0.25 gives right 0.8 × 0.75 = 0.6. Mute zeros both, and a negative
// volume gives 0.
TEST_F(DeckTest, GainsFromVolumeMuteAndBalance) {
    struct Case {
        double volume, balance;
        bool mute;
        double left, right;
    } cases[] = {
        {1.7, 0.0, false, 1.0, 1.0},  // volume clamped to 1.0
        {0.8, 0.5, false, 0.4, 0.8},  {0.8, -0.25, false, 0.8, 0.6},
        {1.0, -3.0, false, 1.0, 0.0},  // balance clamped to -1.0
        {0.8, 0.5, true, 0.0, 0.0},   {-1.0, 0.0, false, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        deck.set_volume(c.volume);
        deck.set_balance(c.balance);
        deck.set_mute(c.mute);
        auto [left, right] = deck.get_left_right_volumes();
        EXPECT_DOUBLE_EQ(left, c.left) << c.volume << " " << c.balance;
        EXPECT_DOUBLE_EQ(right, c.right) << c.volume << " " << c.balance;
    }
    deck.set_volume(0.3);
    deck.set_volume(std::nan(""));  // not a number: ignored
    // The NaN was ignored, so the earlier 0.3 stays.
    EXPECT_EQ(deck.volume.load(), 0.3);
}

TEST_F(DeckTest, SeekingStaysInsideTheFile) {
    ASSERT_TRUE(deck.load_file(file.string()));
    deck.seek(5.0);  // no rate yet: nothing
    EXPECT_EQ(deck.position.frames(), 0);
    deck.seek_samples(-10);
    EXPECT_EQ(deck.position.frames(), 0);
    deck.seek_samples(777);  // no frames decoded: only negatives are raised
    EXPECT_EQ(deck.position.frames(), 777);

    // 180 × 48000 = 8,640,000 frames.
    const std::size_t three_minutes = 180 * 48000;
    deck.set_reader(std::make_shared<FileReader>(frames_of(three_minutes)));
    EXPECT_TRUE(deck.can_seek());
    EXPECT_DOUBLE_EQ(deck.get_duration_seconds(), 180.0);
    // Past the end clamps to the last frame count, 8,640,000.
    deck.seek(10000.0);
    EXPECT_EQ(deck.position.frames(), static_cast<std::int64_t>(three_minutes));
    // 1.99999 × 48000 = 95999.52, truncated to 95999.
    deck.seek(1.99999);
    EXPECT_EQ(deck.position.frames(), 95999);  // cut towards zero
    // Half a second back is 24000 frames: 95999 − 24000 = 71999; a larger step back clamps at 0.
    deck.seek_relative(-0.5);
    EXPECT_EQ(deck.position.frames(), 71999);
    deck.seek_relative(-100.0);
    EXPECT_EQ(deck.position.frames(), 0);
    EXPECT_DOUBLE_EQ(deck.get_position_seconds(), 0.0);

    ASSERT_TRUE(deck.load_file("http://radio.example/live"));
    EXPECT_FALSE(deck.can_seek());
    deck.seek_samples(100);  // a live deck ignores every seek
    EXPECT_EQ(deck.position.frames(), 0);
}

/// A stream source whose start() hangs until released, as a slow network
/// can make it.
class HangingSource : public test::FakeSource {
  public:
    // Spins until released, polling each millisecond; entered tells the test that load_file is now
    // blocked inside the deck.
    bool start() override {
        entered = true;
        while (!released.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};
};

TEST_F(DeckTest, EndOfFileStopNeverOverridesTheUserInterface) {
    ASSERT_TRUE(deck.load_file(file.string()));
    deck.play();
    deck.position.set(100);
    // A snapshot of the position as the render thread takes it for a block; _stop_at_end acts only
    // if the position still matches it.
    auto ticket = deck.position.load();
    deck.seek_samples(50);  // the user moved while the block was in flight
    EXPECT_FALSE(deck._stop_at_end(ticket));
    EXPECT_TRUE(deck.is_playing.load());
    EXPECT_EQ(deck.position.frames(), 50);

    // While the user-interface thread is inside a deck operation the render
    // thread does not wait for it; it tries again with the next block.
    std::atomic<HangingSource*> hanging{nullptr};
    // Only the network factory is replaced; the raw pointer is handed through an atomic because
    // the UI thread creates it.
    deck.sources.network_stream = [&](const std::string&, int) {
        auto source = std::make_unique<HangingSource>();
        hanging = source.get();
        return source;
    };
    std::thread ui([&] { deck.load_file("http://radio.example/slow"); });
    // Waits until start() has been entered, so the next call really overlaps a deck operation
    // still in progress.
    while (hanging.load() == nullptr || !hanging.load()->entered.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns false at once instead of waiting for the blocked operation to finish.
    EXPECT_FALSE(deck._stop_at_end(deck.position.load()));
    hanging.load()->released = true;
    ui.join();

    ASSERT_TRUE(deck.load_file(file.string()));
    deck.play();
    // With no operation in flight and an unchanged position, the end applies: not playing, loaded
    // and rewound to 0.
    EXPECT_TRUE(deck._stop_at_end(deck.position.load()));
    EXPECT_FALSE(deck.is_playing.load());
    EXPECT_EQ(deck.state(), Deck::State::loaded);
    EXPECT_EQ(deck.position.frames(), 0);
}

TEST_F(DeckTest, ProjectPathMemory) {
    std::filesystem::create_directories(dir / "media");
    auto song = dir / "media" / "song.wav";
    std::ofstream(song) << "x";
    ASSERT_TRUE(deck.load_file(song.string()));
    deck.set_intro_file((dir / "media" / "intro.wav").string());
    // The resolved song path goes through "media/..", so the saved relative path is used only
    // because the comparison with the current path normalizes it.
    deck._remember_project_paths(Record{
        {"_project_file_original", Value{std::string("media/song.wav")}},
        {"_project_file_resolved", Value{(dir / "media" / ".." / "media" / "song.wav").string()}},
        {"_project_intro_file_original", Value{std::string("media/intro.wav")}},
        {"_project_intro_file_resolved", Value{(dir / "media" / "intro.wav").string()}},
    });
    EXPECT_EQ(deck._project_file_for_save(), "media/song.wav");
    EXPECT_EQ(deck._project_intro_file_for_save(), "media/intro.wav");
    // Changing the intro drops its remembered pair, so the absolute path is saved instead.
    deck.set_intro_file((dir / "other.wav").string());  // forgets the intro memory
    EXPECT_EQ(deck._project_intro_file_for_save(), (dir / "other.wav").string());
    deck.unload();
    // After unload nothing is saved for the file.
    EXPECT_EQ(deck._project_file_for_save(), "");

    // Two absent paths match, while empty and absent do not; URLs are compared literally, so "./"
    // breaks a match; local paths match after "." is removed, but not in another folder.
    struct Case {
        std::optional<std::string> current, remembered;
        bool match;
    } cases[] = {
        {std::nullopt, std::nullopt, true},
        {std::string(""), std::nullopt, false},
        {std::string("http://a/x"), std::string("http://a/x"), true},
        {std::string("http://a/x"), std::string("http://a/./x"), false},
        {song.string(), (dir / "media" / "." / "song.wav").string(), true},
        {song.string(), (dir / "song.wav").string(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Deck::_path_matches(c.current, c.remembered), c.match)
            << c.current.value_or("<none>") << " / " << c.remembered.value_or("<none>");
}

}  // namespace
}  // namespace tarvio
