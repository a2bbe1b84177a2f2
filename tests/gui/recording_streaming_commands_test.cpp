// RecordingStreamingCommands without a window: a real mixer on the offline
// engine with the real master recorder and streamer, the user's answers
// given by the test, posted work run when the test says, and every report
// the window would get recorded. The restart of a running stream is tried
// against a real Icecast server.
#include "gui/recording_streaming_commands.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "audio/streaming/icecast_server.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio::test {
namespace {

// Reads an integer entry from a Record; std::get throws std::bad_variant_access if the entry holds
// another type, so a setting that comes back as a double or string fails the test instead of being
// converted.
std::int64_t whole(const Record& record, const std::string& key) {
    return std::get<std::int64_t>(*record.find(key));
}

class RecordingStreamingCommandsTest : public testing::Test {
  protected:
    // Members are built in declaration order, so engine, recorder and streamer already exist when
    // the mixer is given them, and all of them exist before the command object takes references to
    // them.
    RecordingStreamingCommandsTest()
        : recorder(std::make_shared<Recorder>(48000, 2, 16, "wav", 192, 0.0)),
          streamer(std::make_shared<IcecastStreamer>(48000, 2, Record(), 2048)),
          mixer(engine, 4, recorder, streamer) {
        // Each callback only records what it was given, so a test can check every status,
        // announcement, state change and deck refresh the window would have received.
        RecordingStreamingCommands::Callbacks callbacks;
        callbacks.status = [this](const std::string& text) { statuses.push_back(text); };
        callbacks.announce = [this](const std::string& text) { spoken.push_back(text); };
        // Posted work is queued rather than run, so a test can check that nothing happens until
        // run_posted stands in for the event loop.
        callbacks.post = [this](std::function<void()> work) { posted.push_back(std::move(work)); };
        callbacks.master_recording_changed = [this](bool on) { master_states.push_back(on); };
        callbacks.deck_recording_changed = [this](int id) { changed_decks.push_back(id); };
        callbacks.streaming_ui_changed = [this](bool streaming, bool can_start) {
            ui_streaming = streaming;
            ui_can_start = can_start;
            ++ui_updates;
        };
        // The command object keeps references to recorder, streamer, mixer, settings and prompts;
        // no window is passed.
        commands = std::make_unique<RecordingStreamingCommands>(
            *recorder, *streamer, mixer, settings, prompts, nullptr, std::move(callbacks));
        // The streamer notification tests raise events directly on the streamer and expect them to
        // reach these callbacks, so the command object is connected before any test runs.
        commands->connect();
        // Empty folder, server and login values make every test start unconfigured; tests that
        // need a value set it themselves.
        settings.set("Recorder", "output_directory", "");
        settings.set("Streaming", "server", "");
        settings.set("Streaming", "credentials", "");
    }

    // Teardown order: the streamer is shut down first, then the mixer is cleaned up, and the
    // command object is released before the objects it references are destroyed.
    ~RecordingStreamingCommandsTest() override {
        streamer->shutdown();
        mixer.cleanup();
        commands.reset();
    }

    /// Runs what was posted so far, as the event loop would.
    void run_posted() {
        // The loop reads the queue again each time, so work posted by a step run here is also run
        // in this call.
        while (!posted.empty()) {
            // The step is moved out and erased before it runs, so a step that posts more work
            // cannot invalidate the callable being executed.
            auto work = std::move(posted.front());
            posted.erase(posted.begin());
            work();
        }
    }

    // Index is zero-based: the deck at index 0 reports deck_id 1 and files named deck1_, as the
    // deck recording test shows.
    Deck& loaded_deck(int index) {
        Deck& deck = *mixer.get_deck(index);
        const auto file = dir / "track.wav";
        std::filesystem::create_directories(dir.path());
        // Every call rewrites the same one-byte track.wav in the temp folder.
        std::ofstream(file) << "x";  // loading only needs the file to exist
        EXPECT_TRUE(deck.load_file(file.string()));
        return deck;
    }

    // Declared first, so the temp folder is destroyed last, after everything that writes into it.
    TempDir dir{"rec-stream-commands"};
    OfflineEngine engine;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<IcecastStreamer> streamer;
    Mixer mixer;
    ConfigManager settings;
    ScriptedPrompts prompts;
    std::unique_ptr<RecordingStreamingCommands> commands;

    // Reports gathered from the callbacks; ui_updates counts streaming_ui_changed calls so tests
    // can compare before and after.
    std::vector<std::string> statuses;
    std::vector<std::string> spoken;
    std::vector<std::function<void()>> posted;
    std::vector<bool> master_states;
    std::vector<int> changed_decks;
    bool ui_streaming = false;
    bool ui_can_start = false;
    int ui_updates = 0;
};

TEST_F(RecordingStreamingCommandsTest,
       MasterRecordingAsksForAFolderEachTimeAndCancelStartsNothing) {
    // No folder is queued, so the prompt answers as a cancel: the title is recorded, but nothing
    // starts and nothing is spoken.
    commands->toggle_recording();
    EXPECT_FALSE(recorder->is_recording());
    ASSERT_EQ(prompts.folder_titles.size(), 1u);
    EXPECT_EQ(prompts.folder_titles[0], "Choose recording output directory");
    EXPECT_TRUE(spoken.empty());

    prompts.folders.push_back(dir.path().string());
    commands->toggle_recording();
    ASSERT_TRUE(recorder->is_recording());
    // The file name is taken while recording, so it can be compared with both announcements and
    // checked on disk after stopping.
    const std::string name = std::filesystem::path(recorder->output_file()).filename().string();
    commands->toggle_recording();
    EXPECT_FALSE(recorder->is_recording());

    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[0], "Recording: " + name);
    EXPECT_EQ(spoken[1], "Recording stopped: " + name);
    EXPECT_EQ(master_states, (std::vector<bool>{true, false}));
    EXPECT_TRUE(std::filesystem::exists(dir / name));
    // The chosen folder served that recording only.
    EXPECT_EQ(settings.get("Recorder", "output_directory", "?"), "");
    // Two prompts for two starts; stopping does not ask.
    EXPECT_EQ(prompts.folder_titles.size(), 2u);
}

TEST_F(RecordingStreamingCommandsTest, StoredFolderIsUsedWithoutAsking) {
    settings.set("Recorder", "output_directory", dir.path().string());
    commands->toggle_recording();
    EXPECT_TRUE(recorder->is_recording());
    EXPECT_TRUE(prompts.folder_titles.empty());
    // Stops the recording again so the test ends with the recorder idle.
    commands->toggle_recording();
}

TEST_F(RecordingStreamingCommandsTest, DeckRecordingReportsWithTheArrowAndRefreshesTheRows) {
    Deck& deck = loaded_deck(0);
    settings.set("Recorder", "output_directory", dir.path().string());
    commands->toggle_deck_recording(deck);
    ASSERT_TRUE(mixer.is_deck_recording(deck.deck_id));
    // Deck reports are posted, so nothing is spoken until the queued work runs after each toggle.
    run_posted();
    commands->toggle_deck_recording(deck);
    EXPECT_FALSE(mixer.is_deck_recording(deck.deck_id));
    run_posted();

    ASSERT_EQ(spoken.size(), 2u);
    // The arrow sequence separates the deck name from the file name; the deck at index 0 gives the
    // deck1_ prefix.
    const std::string started_prefix = "Recording started: " + deck.name() + " \xE2\x86\x92 deck1_";
    // rfind from position 0 is a starts-with check, because the rest of the file name is not known
    // in advance.
    EXPECT_EQ(spoken[0].rfind(started_prefix, 0), 0u) << spoken[0];
    // The file name runs from deck1_ to the end, and the stop report must repeat it exactly.
    const std::string file = spoken[0].substr(spoken[0].find("deck1_"));
    EXPECT_EQ(spoken[1], "Recording stopped: " + deck.name() + " \xE2\x86\x92 " + file);
    EXPECT_TRUE(std::filesystem::exists(dir / file));
    // Each toggle refreshes the rows once, both times for deck id 1.
    EXPECT_EQ(changed_decks, (std::vector<int>{1, 1}));
}

TEST_F(RecordingStreamingCommandsTest, DeckRecordingFailuresAndCancel) {
    Deck& deck = loaded_deck(1);
    // Cancel in the folder dialog: nothing starts, nothing is shown.
    commands->toggle_deck_recording(deck);
    EXPECT_FALSE(mixer.is_deck_recording(deck.deck_id));
    EXPECT_TRUE(prompts.boxes.empty());

    // A folder that cannot be made (a file stands in its place).
    const auto blocker = dir / "not-a-folder";
    std::filesystem::create_directories(dir.path());
    std::ofstream(blocker) << "x";
    prompts.folders.push_back((blocker / "inside").string());
    commands->toggle_deck_recording(deck);
    EXPECT_FALSE(mixer.is_deck_recording(deck.deck_id));
    // The failure is shown in exactly one message box, naming the deck.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0], "Error: Failed to start recording for " + deck.name());
}

TEST_F(RecordingStreamingCommandsTest, RecorderConfigurationFollowsTheSettings) {
    // Each value is stored with its own type and must come back in that type: integers as
    // std::int64_t, the pre-roll as double, the format as string.
    settings.set("Recorder", "format", "flac");
    settings.set("Recorder", "bitrate", 256);
    settings.set("Recorder", "bit_depth", 24);
    settings.set("Recorder", "pre_roll_seconds", 12.5);
    const Record config = commands->recorder_config();
    // Sample rate and channels are not set here, yet the config reports 48000 and 2, the values
    // the recorder and streamer were built with.
    EXPECT_EQ(whole(config, "sample_rate"), 48000);
    EXPECT_EQ(whole(config, "channels"), 2);
    EXPECT_EQ(std::get<std::string>(*config.find("format")), "flac");
    EXPECT_EQ(whole(config, "bitrate"), 256);
    EXPECT_EQ(whole(config, "bit_depth"), 24);
    EXPECT_DOUBLE_EQ(std::get<double>(*config.find("pre_roll_seconds")), 12.5);
}

TEST_F(RecordingStreamingCommandsTest, IncompleteSettingsExplainAndKeepTheControlsOff) {
    // With no server or login, the controls report not streaming and unable to start.
    commands->update_streaming_ui();
    EXPECT_FALSE(ui_can_start);
    EXPECT_FALSE(ui_streaming);

    // The box is checked: the reason is shown and the box is unchecked again.
    commands->stream_check_box_changed(true);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0],
              "Streaming Settings Incomplete: Streaming server is not configured.");
    EXPECT_FALSE(ui_streaming);
    EXPECT_FALSE(streamer->is_streaming());

    // The server alone is not enough: the login is missing.
    settings.set("Streaming", "server", "127.0.0.1");
    // With the server set, the next missing item is the login, and start_livestream returns false.
    EXPECT_FALSE(commands->start_livestream(true));
    EXPECT_EQ(prompts.boxes.back(),
              "Streaming Settings Incomplete: Streaming credentials are not configured.");
    // Without errors shown nothing is asked.
    EXPECT_FALSE(commands->start_livestream(false));
    EXPECT_EQ(prompts.boxes.size(), 2u);

    // A box whose state is the streamer's does nothing.
    const int updates = ui_updates;
    commands->stream_check_box_changed(false);
    EXPECT_EQ(ui_updates, updates);
}

TEST_F(RecordingStreamingCommandsTest, StreamerNotificationsArePostedAndErrorsAreNotSpoken) {
    // Four notifications are raised here; none may speak until the posted work runs.
    streamer->on_streaming_started("http://127.0.0.1:8000/live");
    // An empty URL gives the plain "Livestream started" text with no colon.
    streamer->on_streaming_started("");
    // Errors go to the status bar only and are not announced.
    streamer->on_error("Livestream connection lost.");
    streamer->on_streaming_stopped("http://127.0.0.1:8000/live", 10);
    EXPECT_TRUE(spoken.empty());
    run_posted();
    EXPECT_EQ(spoken, (std::vector<std::string>{"Livestream started: http://127.0.0.1:8000/live",
                                                "Livestream started", "Livestream stopped"}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Livestream connection lost."}));
    // One controls refresh per notification, errors included.
    EXPECT_EQ(ui_updates, 4);
}

// What became of the connection is spoken, each in its own words, and the
// controls refreshed.
TEST_F(RecordingStreamingCommandsTest, ConnectionEventsAreSpoken) {
    using Event = IcecastStreamer::ConnectionEvent;
    // Each connection event, with or without a reconnect pending, maps to its own sentence;
    // gave_up is only tried with reconnecting false.
    const struct {
        Event event;
        bool reconnecting;
        std::string spoken;
    } cases[] = {
        {Event::lost, true, "Livestream connection lost. Reconnecting."},
        {Event::lost, false, "Livestream connection lost."},
        {Event::not_connected, true, "Livestream could not connect. Reconnecting."},
        {Event::not_connected, false, "Livestream could not connect."},
        {Event::back_on_air, false, "Livestream back on air"},
        {Event::login_refused, true, "Livestream login refused by the server. Retrying."},
        {Event::login_refused, false, "Livestream login refused by the server."},
        {Event::gave_up, false, "Livestream login refused by the server. Livestream stopped."},
    };
    // Each event must be posted, then produce exactly one spoken line and exactly one controls
    // refresh.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoken);
        spoken.clear();
        const int updates = ui_updates;
        streamer->on_connection_event(c.event, c.reconnecting);
        EXPECT_TRUE(spoken.empty()) << "posted, not run on the streamer's thread";
        run_posted();
        EXPECT_EQ(spoken, std::vector<std::string>{c.spoken});
        EXPECT_EQ(ui_updates, updates + 1);
    }
}

TEST_F(RecordingStreamingCommandsTest, ApplyingStreamingSettingsLeavesSoundCardDecksAlone) {
    // A loaded deck at index 2 must still be in the loaded state after streaming settings are
    // applied.
    Deck& deck = loaded_deck(2);
    settings.set("Streaming", "server", "127.0.0.1");
    settings.set("Streaming", "credentials", "source:secret");
    // With server and login present, the controls may start a stream but show none running, and no
    // box or announcement appears.
    commands->apply_streaming_settings();
    EXPECT_TRUE(ui_can_start);
    EXPECT_FALSE(ui_streaming);
    EXPECT_EQ(deck.state(), Deck::State::loaded);
    EXPECT_TRUE(prompts.boxes.empty());
    run_posted();
    EXPECT_TRUE(spoken.empty());
}

TEST_F(RecordingStreamingCommandsTest, NewSettingsWhileStreamingRestartWithoutAStopReport) {
    // A real local Icecast server; its port and source password are taken from it below.
    IcecastServer server("hackme-restart");
    ASSERT_TRUE(server.start());
    settings.set("Streaming", "server", "127.0.0.1");
    settings.set("Streaming", "port", server.port());
    settings.set("Streaming", "mountpoint", "/first");
    settings.set("Streaming", "credentials", "source:" + server.source_password());
    // The offline engine renders nothing by itself: blocks are fed here as
    // the render thread would, until the server has the stream.
    const std::vector<float> block(2048 * 2, 0.0f);
    // Each try writes a block, waits 20 ms and runs the posted work, until count lines have been
    // spoken or 20 seconds pass.
    const auto feed_until_spoken = [&](std::size_t count) {
        return wait_until(
            [&] {
                streamer->write_frames(block.data(), 2048);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                run_posted();
                return spoken.size() >= count;
            },
            std::chrono::seconds(20));
    };
    // start_livestream returns true and the controls show streaming before the server has accepted
    // anything.
    ASSERT_TRUE(commands->start_livestream(true));
    run_posted();
    // The start is announced only after blocks reach the server, so nothing is spoken yet.
    EXPECT_TRUE(spoken.empty()) << "said to have started before the server had the stream";
    EXPECT_TRUE(ui_streaming);
    ASSERT_TRUE(feed_until_spoken(1));
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0],
              "Livestream started: http://127.0.0.1:" + std::to_string(server.port()) + "/first");

    // Changing the mountpoint and applying while streaming restarts the stream on /second, and the
    // streamer stays streaming through the switch.
    settings.set("Streaming", "mountpoint", "/second");
    commands->apply_streaming_settings();
    EXPECT_TRUE(streamer->is_streaming());
    ASSERT_TRUE(feed_until_spoken(2));
    ASSERT_EQ(spoken.size(), 2u);
    EXPECT_EQ(spoken[1],
              "Livestream started: http://127.0.0.1:" + std::to_string(server.port()) + "/second");
    EXPECT_TRUE(prompts.boxes.empty());
    // The restart never announces a stop, only the second start.
    for (const auto& text : spoken)
        EXPECT_NE(text, "Livestream stopped");
}

}  // namespace
}  // namespace tarvio::test
