// StreamDeckWatch with a real mixer on the offline engine (the test renders
// its blocks) and a stream deck whose decoder is a stand-in for ffmpeg:
// first one that gives no audio, then one that does.
#include "gui/stream_deck_watch.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "gui/deck_texts.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio::test {
namespace {

using namespace std::chrono_literals;

TEST(StreamDeckWatch, AStreamWithoutAudioIsToldOnceAndShownConnectingUntilAudioArrives) {
    TempDir dir;
    const auto audio_marker = dir / "audio";
    ::setenv("AUDIO", audio_marker.c_str(), 1);
    // Silence the decoder never sends until the marker exists; then one
    // second of 16-bit stereo silence, which is audio all the same.
    FakeProgram ffmpeg(dir.path(), "ffmpeg",
                       "case \"$*\" in *-version*) echo ffmpeg version 5.1; exit 0;; esac\n"
                       "echo $$ > \"$FAKE_PID\"\n"
                       "[ -e \"$AUDIO\" ] && exec head -c 192000 /dev/zero\n"
                       "exec sleep 60");
    OfflineEngine engine;
    Mixer mixer(engine, 2);
    std::vector<std::string> said;
    std::vector<int> changed;
    StreamDeckWatch watch(mixer, {[&](const std::string& text) { said.push_back(text); },
                                  [&](int deck_id) { changed.push_back(deck_id); }});
    Deck& deck = *mixer.get_deck(0);
    const std::string address = "http://dj:secret-pw@127.0.0.1:9/live";
    const std::string shown = "http://dj:***@127.0.0.1:9/live";
    ASSERT_TRUE(deck.load_file(address));
    ASSERT_TRUE(deck.play());

    std::vector<float> block(2048 * 2);
    auto now = StreamDeckWatch::Clock::now();
    const auto render_and_poll = [&] {
        mixer._generate_audio(block.data(), 2048);
        watch.poll(now);
    };
    render_and_poll();
    EXPECT_EQ(deck_status_mark(deck, false, false), "Connecting");
    EXPECT_EQ(active_deck_status_text(deck, false), "Connecting - " + shown);
    EXPECT_EQ(deck_file_column(deck, false), shown);
    EXPECT_EQ(changed, std::vector<int>{deck.deck_id});

    // Nothing is said before the limit, then once, however long it lasts.
    now += StreamDeckWatch::kNoAudioTime - 1s;
    render_and_poll();
    EXPECT_TRUE(said.empty());
    now += 1s;
    render_and_poll();
    EXPECT_EQ(said, std::vector<std::string>{"Deck 1: no audio from " + shown});
    for (int i = 0; i < 3; ++i) {
        now += StreamDeckWatch::kNoAudioTime;
        render_and_poll();
    }
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(deck_status_mark(deck, false, false), "Connecting");

    // The server answers: the next decoder gives audio, the row plays.
    test::write_file(audio_marker, "");
    ASSERT_GT(ffmpeg.pid(), 0);
    ::kill(ffmpeg.pid(), SIGKILL);
    ASSERT_TRUE(wait_until(
        [&] {
            render_and_poll();
            return deck_status_mark(deck, false, false) == "\xE2\x96\xB6";
        },
        30s));
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(active_deck_status_text(deck, false), "Playing - " + shown);

    // Stopping ends the episode; playing again starts a new one.
    deck.stop();
    watch.poll(now);
    EXPECT_NE(deck_status_mark(deck, false, false), "Connecting");
    for (const auto& text : said)
        EXPECT_EQ(text.find("secret-pw"), std::string::npos);
}

}  // namespace
}  // namespace tarvio::test
