// Proves that the render path touches no heap: this binary counts every
// allocation and release made on a thread that has switched counting on
// (support/allocation_counter). Ten decks play for a few hundred blocks in
// every mode, with ends of files, loops, a live deck, deck and master taps
// and status warnings; 128 decks end their files in one block, reported
// through the deck event ring; normalised decks feed the loudness meter.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/fake_source.h"
#include "audio/loudness/master_loudness_meter.h"
#include "audio/mixer_fixture.h"
#include "audio/realtime/block_queue.h"
#include "audio/realtime/realtime_log.h"
#include "config/defaults.h"
#include "support/allocation_counter.h"

namespace tarvio {
namespace {

/// A tap that does what real taps must do: copy into preallocated storage.
class QueueTap : public AudioTap {
  public:
    void push_block(const float* block, std::size_t frames) noexcept override {
        queue.push(block, frames);
    }
    BlockQueue queue{16, 2048};
};

class RenderAllocation : public test::MixerFixture {};

class RenderAllocationAt128Decks : public test::MixerFixture {
  protected:
    RenderAllocationAt128Decks() : MixerFixture(2048, 128) {}
};

TEST(CountingAllocator, CountsOnlyOnThreadsThatSwitchedItOn) {
    long before = test::counted_heap_use();
    delete new int(1);
    std::thread([] {
        test::count_heap_use_on_this_thread(true);
        int* volatile kept = new int(2);  // volatile: the pair may not be elided
        delete kept;
        test::count_heap_use_on_this_thread(false);
    }).join();
    EXPECT_EQ(test::counted_heap_use() - before, 2);  // one allocation, one release
}

TEST_F(RenderAllocation, TenPlayingDecksAllocateNothingOnTheRenderThread) {
    for (int i = 0; i < 9; ++i) {
        // Lengths from under a block to many blocks; some loop, some end.
        auto samples = test::sine(700 + 60000 * i, 220.0 + 110 * i, 48000);
        if (i == 6)  // samples the render thread has to silence
            for (std::size_t k = 0; k < samples.size(); k += 97)
                samples[k] = k % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                        : std::numeric_limits<float>::infinity();
        Deck& deck = give_audio(i, samples);
        if (i == 3 || i == 7) {
            // Read from the disk as it plays: a loop across the file's end
            // and a file that ends, both past the reader's head.
            const auto path = dir / ("streamed" + std::to_string(i) + ".wav");
            test::write_sound_file(path, samples, 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
            auto reader = engine.open_file_reader(path.string());
            ASSERT_TRUE(reader && reader->streaming());
            mixer.install_deck_reader(deck.deck_id, reader);
            ASSERT_TRUE(reader->wait_ready(0, std::chrono::seconds(10)));
        }
        deck.set_loop(i % 3 == 0);
        deck.set_balance(0.1 * i - 0.4);
        deck.on_playback_end = [](int) {};
        deck.play();
    }
    test::FakeSources sources;
    Deck& live = *mixer.get_deck(9);
    live.sources = sources.factories();
    ASSERT_TRUE(live.load_file("http://radio.example/live"));
    live.play();
    auto deck_tap = std::make_shared<QueueTap>();
    mixer.deck_recorders().set_tap(3, deck_tap);
    // Deck 8 with a real recorder, writing a file while the decks play.
    mixer.set_recorder_config(Record{{"sample_rate", 48000}, {"format", "wav"}});
    ASSERT_TRUE(mixer.start_deck_recording(8, dir.path().string()));

    recorder->keep = false;  // keeping copies would allocate; counting does not
    streamer->keep = false;

    bool all_finite = true;  // the output, whatever deck 6 holds
    auto run_blocks = [&](int blocks) {
        long before = test::counted_heap_use();
        std::thread render_thread([&] {
            std::vector<float> out(2048 * 2);
            test::count_heap_use_on_this_thread(true);
            for (int b = 0; b < blocks; ++b) {
                unsigned long status = (b % 50 == 0) ? paOutputUnderflow : 0;
                mixer._audio_callback(out.data(), 2048, nullptr, status);
                for (float v : out)
                    all_finite = all_finite && std::isfinite(v);
            }
            test::count_heap_use_on_this_thread(false);
        });
        render_thread.join();
        return test::counted_heap_use() - before;
    };

    EXPECT_EQ(run_blocks(100), 0) << "mode mixer";
    mixer.set_mode(MODE_SOLO);
    mixer.set_active_deck(3);
    EXPECT_EQ(run_blocks(100), 0) << "mode solo";
    // An intro clip over the output and a crossfade that ends in these blocks.
    auto intro = dir / "intro.wav";
    test::write_sound_file(intro, test::sine(30000, 330.0, 48000), 2, 48000,
                           SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    mixer.get_deck(4)->set_intro_file(intro.string());
    mixer.intro_player().cache().wait_idle();
    mixer.set_mode(MODE_AUTOMATIC);
    // Level switching on: every playing deck is rendered for its level.
    change_automatic([](AutomaticSettings& s) { s.level_switch_enabled = true; });
    ASSERT_TRUE(mixer.intro_player().start(*mixer.get_deck(4)));
    mixer.automatic_switcher().start_crossfade(mixer.active_deck_index.load(), 5);
    EXPECT_EQ(run_blocks(100), 0) << "mode automatic";
    EXPECT_FALSE(mixer.automatic_switcher().crossfade_active());
    EXPECT_FALSE(mixer.get_deck(1)->is_playing.load());  // ran to its end meanwhile
    EXPECT_GT(deck_tap->queue.size(), 0u);
    EXPECT_EQ(recorder->count.load(), 300);
    mixer.set_mode(MODE_MULTIROOM);  // the null device: the virtual master bus
    EXPECT_EQ(run_blocks(100), 0) << "mode multiroom";
    EXPECT_EQ(recorder->count.load(), 400);
    EXPECT_TRUE(all_finite);
    RealtimeLog::instance().flush();
}

TEST_F(RenderAllocationAt128Decks, EndsOfFilesAreReportedWithoutAllocating) {
    std::atomic<int> changes{0};
    std::atomic<int> ends{0};
    for (int i = 0; i < mixer.num_decks; ++i) {
        Deck& deck = give_audio(i, constant(1000, 0.01f));  // ends in the second block
        deck.play();
        deck.on_state_change = [&](int, Deck::State, Deck::State) { changes.fetch_add(1); };
        deck.on_playback_end = [&](int) { ends.fetch_add(1); };
    }
    recorder->keep = false;
    streamer->keep = false;
    long before = test::counted_heap_use();
    std::thread render_thread([&] {
        std::vector<float> out(2048 * 2);
        test::count_heap_use_on_this_thread(true);
        for (int b = 0; b < 3; ++b)
            mixer._audio_callback(out.data(), 2048, nullptr, 0);
        test::count_heap_use_on_this_thread(false);
    });
    render_thread.join();
    EXPECT_EQ(test::counted_heap_use() - before, 0);
    mixer.deck_events().wait_delivered();
    EXPECT_EQ(changes.load(), 128);
    EXPECT_EQ(ends.load(), 128);
    EXPECT_EQ(mixer.deck_events().dropped(), 0u);
}

// Normalisation gains on file decks (directly mixed, through a chain-less
// render in solo mode) and the master loudness meter's tap, while the
// meter's own thread measures what the tap queued.
TEST(RenderAllocationLoudness, NormalisedDecksAndTheLoudnessTapAllocateNothing) {
    test::TempDir dir("tarvio-render-loudness");
    const auto file = dir / "tone.wav";
    test::write_file(file, "x");
    test::OfflineEngine engine;
    auto meter = std::make_shared<MasterLoudnessMeter>(48000, 2048);
    Mixer mixer(engine, 4, nullptr, nullptr, meter);
    for (int i = 0; i < 4; ++i) {
        Deck& deck = *mixer.get_deck(i);
        ASSERT_TRUE(deck.load_file(file.string()));
        auto audio = std::make_shared<DecodedAudio>();
        const auto samples = test::sine(48000, 440.0 * (i + 1), 48000);
        audio->samples.assign(samples.begin(), samples.end());
        audio->sample_rate = 48000;
        mixer.install_deck_audio(deck.deck_id, audio);
        deck.normalization_gain.store(0.25f * static_cast<float>(i + 1));
        deck.set_loop(true);
        deck.play();
    }
    meter->start();
    auto run_blocks = [&](int blocks) {
        long before = test::counted_heap_use();
        std::thread render_thread([&] {
            std::vector<float> out(2048 * 2);
            test::count_heap_use_on_this_thread(true);
            for (int b = 0; b < blocks; ++b)
                mixer._audio_callback(out.data(), 2048, nullptr, 0);
            test::count_heap_use_on_this_thread(false);
        });
        render_thread.join();
        return test::counted_heap_use() - before;
    };
    EXPECT_EQ(run_blocks(200), 0) << "mode mixer";
    mixer.set_mode(MODE_SOLO);
    EXPECT_EQ(run_blocks(200), 0) << "mode solo";
    meter->stop();
    meter->measure_pending();
    EXPECT_TRUE(std::isfinite(meter->reading().integrated_lufs));
}

}  // namespace
}  // namespace tarvio
