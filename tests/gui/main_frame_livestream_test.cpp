// The real window on air: a private Icecast server, the livestream started
// through the Tools item that F8 runs, a listener that hears the tone of a
// playing deck, the server killed under the stream; and the source
// password in no child's command line or environment, no log line and no
// status text.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/menu.h>

#include "audio/decks/deck.h"
#include "audio/streaming/icecast_streamer.h"
#include "gui/panels/mixer_panel.h"
#include "main_frame_fixture.h"
#include "audio/streaming/icecast_server.h"
#include "support/child_processes.h"
#include "utils/logger.h"

namespace tarvio::test {
namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(MainFrameTest, F8GoesOnAirWithAPlayingDeckAndTheLoginStaysHidden) {
    const std::string password = "pw-on-air-5821";
    IcecastServer server(password);
    ASSERT_TRUE(server.start());
    write_settings("[Streaming]\nserver = 127.0.0.1\nport = " + std::to_string(server.port()) +
                   "\nmountpoint = live\ncredentials = source:" + password + "\n");
    open_frame();
    ASSERT_TRUE(frame->stream_menu_item->IsEnabled());
    EXPECT_TRUE(frame->mixer_panel().active_stream_cb()->IsEnabled());

    const auto song = dir.path() / "tone.wav";
    write_tone(song, 30.0, 440.0);
    select_row(0);
    load_file_into_selected(song);
    wxCommandEvent play(wxEVT_MENU);
    frame->_on_active_play_pause(play);
    ASSERT_TRUE(wait_for([&] { return deck(0).state() == Deck::State::playing; }));

    wxCommandEvent f8(wxEVT_MENU, frame->stream_menu_item->GetId());
    f8.SetEventObject(frame);
    ASSERT_TRUE(frame->ProcessWindowEvent(f8));
    const std::string started =
        "Livestream started: http://127.0.0.1:" + std::to_string(server.port()) + "/live";
    ASSERT_TRUE(wait_for([&] { return status() == started; })) << status();
    EXPECT_EQ(frame->stream_menu_item->GetItemLabel().utf8_string(), "Stop Livestream\tF8");
    EXPECT_TRUE(frame->mixer_panel().active_stream_cb()->GetValue());

    // The sender reaches the server once ffmpeg has read its first input.
    ASSERT_TRUE(wait_for([&] {
        return server.get("/status-json.xsl").find("/live") != std::string::npos;
    }));
    EXPECT_NEAR(listen_for_frequency(server.port(), "/live", 2.0), 440.0, 20.0);

    bool saw_sender = false;
    for (const ChildInfo& child : child_processes()) {
        SCOPED_TRACE(child.name);
        saw_sender = saw_sender || child.name == "ffmpeg";
        EXPECT_EQ(read_proc_file(child.proc / "cmdline").find(password), std::string::npos);
        EXPECT_EQ(read_proc_file(child.proc / "environ").find(password), std::string::npos);
    }
    EXPECT_TRUE(saw_sender);

    // The server dies under the stream: its text reaches the status bar.
    server.kill();
    ASSERT_TRUE(wait_for([&] { return status() != started; })) << status();
    const std::string lost = status();
    EXPECT_FALSE(lost.empty());
    EXPECT_EQ(lost.find(password), std::string::npos);

    frame->streamer->stop_streaming(false);
    EXPECT_EQ(read_all(get_log_path()).find(password), std::string::npos);
    for (const auto& text : frame->spoken)
        EXPECT_EQ(text.find(password), std::string::npos) << text;
}

}  // namespace
}  // namespace tarvio::test
