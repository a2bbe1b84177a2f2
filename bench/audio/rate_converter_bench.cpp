// The master output's sample-rate converter, 44100 Hz blocks of 2048 frames
// to a 48000 Hz device, with libsamplerate's two sinc converters fit for
// live use (Arg 0: fastest, Arg 1: medium). Its inner render only copies a
// ready block of noise, so the figure is the conversion alone; it alternates
// with the mixer's render of 10 playing decks over the same stretch of
// audio, eight blocks at a time, so that both meet the same load on the
// machine. "pct_of_block": the conversion's time as a percentage of the
// audio's duration; "convert_per_mix10": the conversion's time over the
// 10-deck render's.
#include <time.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_fixtures.h"
#include "audio/engine/rate_converter.h"
#include "audio/mixer/mixer.h"
#include "turn_timing.h"

namespace {

using tarvio::bench::time_in_turns;

constexpr int kSourceRate = 44100;
constexpr int kDeviceRate = 48000;
constexpr std::size_t kFrames = 2048;
// Device frames for one source block (2229.1, so eight calls of this cover
// eight blocks to within a frame).
constexpr unsigned long kDeviceFrames = kFrames * kDeviceRate / kSourceRate;
constexpr int kBlocksInTurn = 8;
constexpr int kDecks = 10;
constexpr int kFileSeconds = 4;

std::vector<float> noise(std::size_t samples, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    std::vector<float> out(samples);
    for (auto& v : out)
        v = value(gen);
    return out;
}

void play_noise(tarvio::Mixer& mixer) {
    for (int i = 0; i < kDecks; ++i) {
        auto audio = std::make_shared<tarvio::DecodedAudio>();
        audio->sample_rate = kSourceRate;
        const auto samples = noise(static_cast<std::size_t>(kFileSeconds * kSourceRate) * 2, i + 1);
        audio->samples.assign(samples.begin(), samples.end());
        tarvio::Deck& deck = *mixer.get_deck(i);
        mixer.install_deck_audio(deck.deck_id, audio);
        deck.set_loop(true);
        deck.seek_samples((i * 7919) % (kFileSeconds * kSourceRate));
        deck.is_playing = true;  // no file behind the deck: start it directly
    }
}

void BM_RateConversionAgainstMix(benchmark::State& state) {
    const auto quality = state.range(0) == 0 ? tarvio::RateConverter::Quality::fastest
                                             : tarvio::RateConverter::Quality::medium;
    tarvio::test::OfflineEngine engine(kFrames, kSourceRate);
    tarvio::Mixer mixer(engine, kDecks, nullptr, nullptr);
    play_noise(mixer);
    const std::vector<float> ready = noise(kFrames * 2, 99);
    tarvio::RateConverter converter(
        [&ready](float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags) {
            std::copy(ready.begin(), ready.begin() + static_cast<long>(frames * 2), out);
        },
        kSourceRate, kDeviceRate, static_cast<int>(kFrames), quality);
    std::vector<float> out(kDeviceFrames * 2);
    const auto [mix, convert] = time_in_turns(
        state, kBlocksInTurn,
        [&] {
            mixer._audio_callback(out.data(), kFrames, nullptr, 0);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        },
        [&] {
            converter.render(out.data(), kDeviceFrames, nullptr, 0);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        });
    if (state.iterations() == 0 || mix <= 0.0)
        return;
    const double audio_seconds = static_cast<double>(state.iterations()) * kBlocksInTurn *
                                 static_cast<double>(kDeviceFrames) / kDeviceRate;
    state.counters["pct_of_block"] = 100.0 * convert / audio_seconds;
    state.counters["convert_per_mix10"] = convert / mix;
}

BENCHMARK(BM_RateConversionAgainstMix)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
