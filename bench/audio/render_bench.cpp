// Render cost of one 2048-frame block at 48 kHz with 1, 10 and 128 playing
// decks (mixer mode, no effects), as a percentage of the block's duration
// ("pct_of_block"; bars: 0.12 % for 10 decks, 0.5 % for 128, each row
// labelled met or missed). Every deck plays its own
// four seconds of noise, looping, so the slices come from main memory as
// they do with real files. BM_RenderBlockRecordingAndStreaming is the same
// with the master taps on: a recorder writing a WAV file and a streamer
// feeding a sender (a stand-in that discards what it reads).
// BM_RenderAgainstRead/128 puts the render of 128 decks beside its floor,
// a SliceReader that only reads the same decks' slices: the two alternate,
// eight blocks at a time, so that both meet the same load on the machine,
// and "render_per_read" is the render's time over the reading's.
#include <time.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "recorder/discarding_streamer.h"
#include "render_bar.h"
#include "slice_reader.h"
#include "thread_cpu_clock.h"
#include "turn_timing.h"

namespace {

using tarvio::bench::thread_seconds;
using tarvio::bench::time_in_turns;

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 2048;
constexpr double kBlockSeconds = static_cast<double>(kFrames) / kRate;
constexpr int kFileSeconds = 4;

// Every deck plays four seconds of noise of its own, looping, each from a
// different place.
void play_noise(tarvio::Mixer& mixer, int decks) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    for (int i = 0; i < decks; ++i) {
        auto audio = std::make_shared<tarvio::DecodedAudio>();
        audio->sample_rate = kRate;
        audio->samples.resize(static_cast<std::size_t>(kFileSeconds * kRate) * 2);
        for (auto& v : audio->samples)
            v = noise(gen);
        tarvio::Deck& deck = *mixer.get_deck(i);
        mixer.install_deck_audio(deck.deck_id, audio);
        deck.set_loop(true);
        deck.seek_samples((i * 7919) % (kFileSeconds * kRate));
        deck.is_playing = true;  // no file behind the deck: start it directly
    }
}

void render_blocks(benchmark::State& state, std::shared_ptr<tarvio::AudioTap> recorder,
                   std::shared_ptr<tarvio::AudioTap> streamer, bool bars = false) {
    const int decks = static_cast<int>(state.range(0));
    tarvio::test::OfflineEngine engine(kFrames, kRate);
    tarvio::Mixer mixer(engine, decks, std::move(recorder), std::move(streamer));
    play_noise(mixer, decks);
    std::vector<float> out(kFrames * 2);
    const double start = thread_seconds();
    for (auto _ : state) {
        mixer._audio_callback(out.data(), kFrames, nullptr, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double cpu = thread_seconds() - start;
    if (state.iterations() == 0)
        return;
    const double percent = 100.0 * cpu / static_cast<double>(state.iterations()) / kBlockSeconds;
    state.counters["pct_of_block"] = percent;
    if (!bars)
        return;
    if (decks == 10)
        tarvio::bench::label_against_bar(state, percent, 0.12);
    else if (decks == 128)
        tarvio::bench::label_against_bar(state, percent, 0.5);
}
void BM_RenderBlock(benchmark::State& state) {
    render_blocks(state, nullptr, nullptr, true);
}

void BM_RenderBlockRecordingAndStreaming(benchmark::State& state) {
    // A 120 s pre-roll ring holds every block of the run, so no block is
    // dropped even if the writer lags: each one is a full copy.
    auto recorder = std::make_shared<tarvio::Recorder>(kRate, 2, 16, "wav", 192, 120);
    const auto file = std::filesystem::temp_directory_path() / "tarvio_render_bench.wav";
    recorder->start_recording(file.string());
    tarvio::DiscardingStreamer streamer(kRate, kFrames);
    render_blocks(state, recorder, streamer.get());
    state.counters["frames_lost"] = static_cast<double>(recorder->frames_lost());
    state.counters["frames_streamed"] = static_cast<double>((*streamer).frames_streamed());
    recorder->stop_recording();
    std::filesystem::remove(file);
}

// The reader starts half a file after each deck's position: a slice the
// render reads is not read again for two seconds of blocks, by which time
// far more than the caches hold has passed through them.
void BM_RenderAgainstRead(benchmark::State& state) {
    constexpr int kBlocksInTurn = 8;
    const int decks = static_cast<int>(state.range(0));
    tarvio::test::OfflineEngine engine(kFrames, kRate);
    tarvio::Mixer mixer(engine, decks, nullptr, nullptr);
    play_noise(mixer, decks);
    tarvio::bench::SliceReader reader(mixer, decks, kFileSeconds * kRate / 2);
    std::vector<float> out(kFrames * 2);
    const auto [render, read] = time_in_turns(
        state, kBlocksInTurn,
        [&] {
            mixer._audio_callback(out.data(), kFrames, nullptr, 0);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        [&] { benchmark::DoNotOptimize(reader.read_block(kFrames)); });
    if (state.iterations() == 0 || read <= 0.0)
        return;
    const double blocks = static_cast<double>(state.iterations()) * kBlocksInTurn;
    state.counters["pct_of_block"] = 100.0 * render / blocks / kBlockSeconds;
    state.counters["read_pct_of_block"] = 100.0 * read / blocks / kBlockSeconds;
    state.counters["render_per_read"] = render / read;
}

BENCHMARK(BM_RenderBlock)->Arg(1)->Arg(10)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderAgainstRead)->Arg(128)->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderBlockRecordingAndStreaming)
    ->Arg(1)
    ->Arg(10)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
