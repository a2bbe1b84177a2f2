// The real window's sleep timer and M3U commands: what they write to the
// status field and speak, what they do to the decks, and that the exit
// action goes through the window's close sequence.
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/event.h>

#include "audio/decks/deck.h"
#include "gui/main_frame_fixture.h"
#include "gui/sleep_timer_config.h"
#include "support/wx_test_environment.h"

namespace tarvio::test {
namespace {

using MainWindowSleepPlaylistTest = MainFrameTest;

// Takes the timer from start to cancel, then runs a stop-all expiry against a deck that is really
// playing, checking the status text and the speech at each step.
TEST_F(MainWindowSleepPlaylistTest, SleepTimerRunsThroughTheWindow) {
    open_frame();
    // With no timer started there is no remaining time at all, so the result is nullopt rather
    // than zero.
    EXPECT_EQ(frame->_get_sleep_timer_remaining_seconds(), std::nullopt);

    frame->_start_sleep_timer(SleepTimerConfig(30, SleepTimerConfig::ACTION_STOP_ALL));
    EXPECT_TRUE(frame->_sleep_timer.IsRunning());
    const auto remaining = frame->_get_sleep_timer_remaining_seconds();
    ASSERT_TRUE(remaining.has_value());
    // 30 minutes is 1800 seconds; some time may pass between start and this read, so the bound is
    // "at most" rather than equal, and above zero shows it has not run out.
    EXPECT_LE(*remaining, 1800.0);
    EXPECT_GT(*remaining, 0.0);
    EXPECT_EQ(status(), "Sleep timer started: 30 min");

    frame->_cancel_sleep_timer();
    EXPECT_FALSE(frame->_sleep_timer.IsRunning());
    EXPECT_EQ(frame->_get_sleep_timer_remaining_seconds(), std::nullopt);
    EXPECT_EQ(status(), "Sleep timer cancelled");
    // Each status message is also spoken, in order, so the list holds the start message and then
    // the cancel message.
    EXPECT_EQ(frame->spoken,
              (std::vector<std::string>{"Sleep timer started: 30 min", "Sleep timer cancelled"}));

    const auto song = dir.path() / "song.wav";
    write_tone(song, 2.0);
    load_file_into_selected(song);
    // Loading happens in the background; play() is only tried once the deck has a reader.
    ASSERT_TRUE(wait_for([&] { return deck(0).reader() != nullptr; }));
    ASSERT_TRUE(deck(0).play());
    // The expiry action is called directly instead of waiting out the timer.
    frame->_execute_sleep_timer_action(SleepTimerConfig::ACTION_STOP_ALL);
    EXPECT_FALSE(deck(0).is_playing.load());
    EXPECT_EQ(status(), "Sleep timer expired: playback stopped");
    // The spoken expiry text is shorter than the status line.
    EXPECT_EQ(frame->spoken.back(), "Sleep timer expired");
}

TEST_F(MainWindowSleepPlaylistTest, ExitActionAsksTheWindowToClose) {
    open_frame();
    int close_requests = 0;
    bool could_veto = false;
    // Bound after the window's own handler, so it runs first; it keeps the
    // window open for the test.
    frame->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        ++close_requests;
        could_veto = event.CanVeto();
        event.Veto();
    });
    // The exit action requests a close instead of destroying the window, and the event arrives
    // through the event loop, hence the wait below.
    frame->_execute_sleep_timer_action(SleepTimerConfig::ACTION_STOP_ALL_AND_EXIT);
    EXPECT_EQ(status(), "Sleep timer expired: stopping playback and exiting");
    ASSERT_TRUE(wait_for([&] { return close_requests == 1; }));
    // CanVeto being true shows the close was a request that could be refused, not a forced close.
    EXPECT_TRUE(could_veto);
    // The exit action speaks nothing.
    EXPECT_TRUE(frame->spoken.empty());
}

TEST_F(MainWindowSleepPlaylistTest, PlaylistImportFillsTheWindowsDecks) {
    open_frame();
    write_tone(dir.path() / "a.wav", 0.5);
    write_tone(dir.path() / "b.wav", 0.5);
    const auto playlist = dir.path() / "show.m3u";
    { std::ofstream(playlist) << "#EXTM3U\na.wav\nmissing.wav\nb.wav\n"; }
    // Queues the path that the file prompt will hand back to the import command.
    script->files.push_back(playlist.string());
    wxCommandEvent event;
    frame->_on_import_m3u(event);
    EXPECT_EQ(script->file_titles.back(), "Import M3U Playlist");
    // missing.wav was never written, so of the three entries in the file only two are imported.
    EXPECT_EQ(status(), "Imported 2 entries.");
    EXPECT_EQ(cell(0, 3), "a.wav");
    EXPECT_EQ(cell(1, 3), "b.wav");
    // Importing changes the deck contents, so the title marks the session as unsaved.
    EXPECT_EQ(frame->GetTitle().utf8_string(), "Tarvio Audio Player v0.7.5 [Unsaved]");
    // b.wav lands in row 1, and that deck's file loads in the background.
    ASSERT_TRUE(wait_for([&] { return deck(1).reader() != nullptr; }));
}

}  // namespace
}  // namespace tarvio::test
