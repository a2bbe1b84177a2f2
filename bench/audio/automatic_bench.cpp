// Render cost of one 2048-frame block at 48 kHz in automatic mode during a
// crossfade with an intro clip over it, and of one multiroom block (every
// deck rendered, mixed per device and into the virtual master bus) for 10
// and 128 playing decks, as a percentage of the block's duration
// ("pct_of_block"). Decks play looping noise, as in render_bench.
#include <time.h>

#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "config/defaults.h"
#include "render_bar.h"
#include "support/temp_dir.h"
#include "thread_cpu_clock.h"

namespace {

using tarvio::bench::thread_seconds;

// Every block here is 2048 frames at 48000 Hz, so kBlockSeconds is about 0.04267 s, the duration
// that report divides by.
constexpr int kRate = 48000;
constexpr std::size_t kFrames = 2048;
constexpr double kBlockSeconds = static_cast<double>(kFrames) / kRate;

// The buffer is interleaved stereo (two samples per frame), uniform in ±0.3; a given seed always
// yields the same samples, so decks and clip repeat from run to run.
std::shared_ptr<tarvio::DecodedAudio> noise(std::size_t frames, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    auto audio = std::make_shared<tarvio::DecodedAudio>();
    audio->sample_rate = kRate;
    audio->samples.resize(frames * 2);
    for (auto& v : audio->samples)
        v = value(gen);
    return audio;
}

// Deck i gets four seconds of its own noise (seed i + 1), looped so that it never runs out however
// many iterations the benchmark takes.
void play_noise(tarvio::Mixer& mixer, int decks) {
    for (int i = 0; i < decks; ++i) {
        auto audio = noise(static_cast<std::size_t>(4 * kRate), static_cast<unsigned>(i + 1));
        tarvio::Deck& deck = *mixer.get_deck(i);
        mixer.install_deck_audio(deck.deck_id, audio);
        deck.set_loop(true);
        deck.is_playing = true;  // no file behind the deck: start it directly
    }
}

// The total processor time over the iteration count gives seconds per block; e.g. 0.2 ms per block
// is 100 × 0.0002 / 0.04267 ≈ 0.47 %. With no iterations no counter is set, which avoids dividing
// by zero.
void report(benchmark::State& state, double cpu) {
    if (state.iterations() > 0)
        state.counters["pct_of_block"] =
            100.0 * cpu / static_cast<double>(state.iterations()) / kBlockSeconds;
}

void BM_CrossfadeWithIntroBlock(benchmark::State& state) {
    tarvio::test::OfflineEngine engine(kFrames, kRate);
    tarvio::Mixer mixer(engine, 10);
    // Only decks 0 and 1 play, the two that the crossfade below swaps between.
    play_noise(mixer, 2);
    tarvio::test::TempDir dir("tarvio-bench");
    const auto intro = dir / "intro.wav";
    const auto clip = noise(kRate, 99);
    tarvio::test::write_sound_file(intro, {clip->samples.begin(), clip->samples.end()}, 2, kRate,
                                   SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    mixer.get_deck(0)->set_intro_file(intro.string());
    // The intro clip is a one-second float WAV set on deck 0; waiting for the intro cache to be
    // idle keeps its work out of the timed blocks.
    mixer.intro_player().cache().wait_idle();
    std::vector<float> out(kFrames * 2);
    double cpu = 0.0;
    for (auto _ : state) {
        // When a crossfade has ended, a new one starts from the active deck to the other (1 - from
        // maps 0 to 1 and 1 to 0), so every timed block renders a crossfade; the restart itself is
        // outside the timing.
        if (!mixer.automatic_switcher().crossfade_active()) {
            const int from = mixer.active_deck_index.load();
            mixer.automatic_switcher().start_crossfade(from, 1 - from);
        }
        if (!mixer.intro_player().playing())
            mixer.intro_player().start(*mixer.get_deck(0));
        // Only the three render steps are timed, on the thread's processor clock.
        const double start = thread_seconds();
        mixer.automatic_switcher().render_crossfade(out.data(), kFrames);
        mixer.intro_player().mix_over(out.data(), kFrames);
        mixer._process_master_bus(out.data(), kFrames);
        cpu += thread_seconds() - start;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, cpu);
}
BENCHMARK(BM_CrossfadeWithIntroBlock)->Unit(benchmark::kMicrosecond);

void BM_MultiroomBlock(benchmark::State& state) {
    // range(0) is the number of decks, 10 or 128; every one of them is made to play.
    const int decks = static_cast<int>(state.range(0));
    tarvio::test::OfflineEngine engine(kFrames, kRate);  // the null device
    tarvio::Mixer mixer(engine, decks);
    play_noise(mixer, decks);
    mixer.set_mode(tarvio::MODE_MULTIROOM);
    std::vector<float> out(kFrames * 2);
    // Here the clock spans the whole loop, the benchmark's own loop bookkeeping included.
    const double start = thread_seconds();
    for (auto _ : state) {
        mixer._audio_callback(out.data(), kFrames, nullptr, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    report(state, thread_seconds() - start);
    // Only the 128-deck row is labelled, against a 1 % bar; pct_of_block was set by report under
    // the same iteration test.
    if (decks == 128 && state.iterations() > 0)
        tarvio::bench::label_against_bar(state, state.counters["pct_of_block"], 1.0);
}
BENCHMARK(BM_MultiroomBlock)->Arg(10)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
