// A run without ffmpeg on the search path: a stream source refuses to start
// and starts no thread. Its own process, because the availability check is
// answered once per run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/decks/deck.h"
#include "audio/sources/stream_handler.h"
#include "audio/sources/process_probe.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

TEST(StreamHandlerWithoutFfmpeg, StartFailsWithoutAThread) {
    test::TempDir empty("tarvio-empty-path");
    setenv("PATH", empty.path().c_str(), 1);

    StreamHandler handler("http://127.0.0.1:9/stream", 48000);
    std::vector<std::string> errors;
    handler.on_error = [&errors](const std::string& message) { errors.push_back(message); };
    const auto threads = test::thread_count();
    EXPECT_FALSE(handler.start());
    EXPECT_EQ(errors, std::vector<std::string>{"FFmpeg not found. Please install FFmpeg."});
    EXPECT_EQ(test::thread_count(), threads);
    EXPECT_FALSE(handler.is_running());

    std::vector<float> out(64 * 2, 0.5f);
    EXPECT_FALSE(handler.get_audio_data(out.data(), 64)) << "nothing to play";
}

// A deck asked to play a stream without ffmpeg fails and keeps no source.
TEST(StreamHandlerWithoutFfmpeg, DeckLoadFails) {
    test::TempDir empty("tarvio-empty-path");
    setenv("PATH", empty.path().c_str(), 1);
    Deck deck(1, 48000, 2048);
    EXPECT_FALSE(deck.load_file("https://127.0.0.1:9/stream"));
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_EQ(deck.stream_handler(), nullptr);
    EXPECT_FALSE(deck.is_stream());
}

}  // namespace
}  // namespace tarvio
