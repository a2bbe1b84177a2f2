// Loudness. BM_FileAnalysis: integrated loudness, loudness range and true
// peak of a five-minute stereo 48 kHz file (music-like noise, float WAV),
// read through libsndfile and measured with libebur128 on one thread;
// "times_real_time" is the file's duration over the thread's processor time
// (bar: 50 times real time, a five-minute file in six seconds).
// BM_RenderNormalisationOnAgainstOff: the render of 10 playing file decks
// with normalisation gains on (each deck its own gain) beside the same
// decks with the gain at 0 dB, eight blocks at a time in turns, so that both
// meet the same load; "on_per_off" is the ratio of their processor times
// (bar 1.05: the gain is folded into the deck's volume and balance
// factors, one multiplication per sample either way).
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/loudness/file_loudness_analyzer.h"
#include "audio/mixer/mixer.h"
#include "thread_cpu_clock.h"
#include "turn_timing.h"

namespace {

using tarvio::bench::thread_seconds;
using tarvio::bench::time_in_turns;

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 2048;
constexpr int kFileSeconds = 300;
constexpr double kAnalysisBar = 50.0;  // times real time, at least
constexpr double kRenderBar = 1.05;    // normalisation on over off, at most
constexpr int kDecks = 10;
constexpr int kDeckSeconds = 4;
constexpr int kBlocksInTurn = 8;

std::vector<float> noise(std::size_t samples, unsigned seed, float level) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> value(0.0f, level);
    std::vector<float> out(samples);
    for (auto& v : out)
        v = value(gen);
    return out;
}

void label(benchmark::State& state, const char* format, double bar, bool met) {
    char text[64];
    std::snprintf(text, sizeof text, format, bar, met ? "met" : "missed");
    state.SetLabel(text);
}

void BM_FileAnalysis(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "tarvio-loudness-bench.wav";
    {
        // Noise whose level moves every second, so that gating and the
        // range have work to do.
        std::vector<float> samples =
            noise(static_cast<std::size_t>(kFileSeconds) * kRate * 2, 7, 0.1f);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] *= 0.3f + 0.7f * static_cast<float>((i / (2 * kRate)) % 5) / 4.0f;
        SF_INFO info{};
        info.channels = 2;
        info.samplerate = kRate;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) {
            state.SkipWithError("the file could not be written");
            return;
        }
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
        sf_close(file);
    }
    double seconds = 0.0;
    for (auto _ : state) {
        const double start = thread_seconds();
        auto result = tarvio::FileLoudnessAnalyzer::measure_file(path.string());
        seconds += thread_seconds() - start;
        benchmark::DoNotOptimize(result);
        if (!result)
            state.SkipWithError("the file could not be measured");
    }
    std::filesystem::remove(path);
    if (state.iterations() == 0 || seconds <= 0.0)
        return;
    const double times = kFileSeconds * static_cast<double>(state.iterations()) / seconds;
    state.counters["times_real_time"] = times;
    label(state, "bar %.0fx real time: %s", kAnalysisBar, times >= kAnalysisBar);
}

struct PlayingMixer {
    explicit PlayingMixer(float gain) : mixer(engine, kDecks, nullptr, nullptr) {
        for (int i = 0; i < kDecks; ++i) {
            auto audio = std::make_shared<tarvio::DecodedAudio>();
            audio->sample_rate = kRate;
            const auto samples = noise(static_cast<std::size_t>(kDeckSeconds) * kRate * 2,
                                       static_cast<unsigned>(i + 1), 0.05f);
            audio->samples.assign(samples.begin(), samples.end());
            tarvio::Deck& deck = *mixer.get_deck(i);
            mixer.install_deck_audio(deck.deck_id, audio);
            deck.set_loop(true);
            deck.seek_samples((i * 7919) % (kDeckSeconds * kRate));
            deck.normalization_gain.store(gain == 1.0f ? 1.0f : gain * (1.0f + 0.01f * i));
            deck.is_playing = true;  // no file behind the deck: start it directly
        }
    }
    void render() {
        mixer._audio_callback(out.data(), kFrames, nullptr, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    tarvio::test::OfflineEngine engine{static_cast<int>(kFrames), kRate};
    tarvio::Mixer mixer;
    std::vector<float> out = std::vector<float>(kFrames * 2);
};

void BM_RenderNormalisationOnAgainstOff(benchmark::State& state) {
    PlayingMixer off(1.0f);
    PlayingMixer on(0.5f);
    const auto [off_seconds, on_seconds] = time_in_turns(
        state, kBlocksInTurn, [&] { off.render(); }, [&] { on.render(); });
    if (state.iterations() == 0 || off_seconds <= 0.0)
        return;
    const double ratio = on_seconds / off_seconds;
    state.counters["on_per_off"] = ratio;
    const double audio_seconds =
        static_cast<double>(state.iterations()) * kBlocksInTurn * kFrames / kRate;
    state.counters["on_pct_of_block"] = 100.0 * on_seconds / audio_seconds;
    label(state, "bar %.2f on/off: %s", kRenderBar, ratio <= kRenderBar);
}

BENCHMARK(BM_FileAnalysis)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderNormalisationOnAgainstOff)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
