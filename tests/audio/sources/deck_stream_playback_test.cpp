// A deck loaded with an http address plays the stream through the mixer:
// the program's own source factories, a real ffmpeg and a local server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "audio/sources/stream_handler.h"
#include "audio/sources/http_file_server.h"
#include "audio/sources/process_probe.h"
#include "audio/sources/tone.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;

// A 2-second 440 Hz Ogg tone is served over local HTTP and must come out of the mixer at that
// pitch.
TEST(DeckStreamPlayback, PlaysTheStreamsToneThroughTheMixer) {
    constexpr int kRate = 48000;
    constexpr std::size_t kBlock = 2048;
    test::TempDir folder("tarvio-deck-stream");
    ASSERT_TRUE(test::make_tone_file(folder / "tone.ogg", 440, 2.0, kRate));
    test::HttpFileServer server(folder.path());
    ASSERT_TRUE(server.start());

    test::OfflineEngine engine(kBlock, kRate);
    Mixer mixer(engine, 2);
    Deck& deck = *mixer.get_deck(0);
    ASSERT_TRUE(deck.load_file(server.url("tone.ogg")));
    EXPECT_EQ(deck.state(), Deck::State::loaded);
    EXPECT_TRUE(deck.is_stream());
    EXPECT_FALSE(deck.is_soundcard_input());
    // The deck's handler must be the program's StreamHandler, and it reports the decoded rate.
    auto handler = std::dynamic_pointer_cast<StreamHandler>(deck.stream_handler());
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->sample_rate(), kRate);
    ASSERT_TRUE(deck.play());

    // Waits up to 15 seconds for four blocks, so the four callbacks below play buffered audio
    // instead of silence.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (handler->buffered_frames() < 4 * kBlock && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::vector<float> played;
    std::vector<float> block(kBlock * 2);
    for (int i = 0; i < 4; ++i) {
        // The test drives the mixer's callback itself instead of a sound card.
        mixer._audio_callback(block.data(), kBlock, nullptr, 0);
        played.insert(played.end(), block.begin(), block.end());
    }
    const std::size_t skip = kBlock;  // past the encoder's priming
    // Only the last three blocks count: the pitch within 3 Hz and a peak above 0.05, over 3 × 2048
    // × 2 interleaved samples.
    EXPECT_NEAR(test::tone_frequency(played.data() + skip * 2, 3 * kBlock, kRate), 440.0, 3.0);
    EXPECT_GT(test::peak(played.data() + skip * 2, 3 * kBlock * 2), 0.05f);

    deck.unload();
    // Unloading the deck must leave no ffmpeg child running.
    EXPECT_TRUE(test::children_named("ffmpeg").empty());
}

}  // namespace
}  // namespace tarvio
