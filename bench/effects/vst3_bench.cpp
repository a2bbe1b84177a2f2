// VST3 hosting costs, with the test gain plug-in (tests/fixtures/plugins):
//  - BM_DeckWithGainPlugin: one playing deck rendered through the mixer
//    with the plug-in on its chain and the same deck without it, block for
//    block in one run: "plugin_pct_of_block", "plain_pct_of_block" and
//    their ratio "plugin_over_plain".
//  - BM_AddVstWhileRendering: add_vst of the plug-in (module load, set-up,
//    board swap) on the calling thread while another thread renders blocks
//    without pause: "add_vst_ms" (wall time per add) and the longest render
//    block while slots are added and removed back to back against the
//    longest before ("longest_block_us", "longest_block_idle_us"; on a
//    shared machine both are dominated by the scheduler).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/audio_fixtures.h"
#include "audio/effects/effect_chain.h"
#include "audio/mixer/mixer.h"
#include "thread_cpu_clock.h"

namespace {

using tarvio::bench::thread_seconds;

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 2048;
constexpr double kBlockSeconds = static_cast<double>(kFrames) / kRate;
const std::string kGainBundle = std::string(TARVIO_TEST_PLUGIN_DIR) + "/TarvioTestEffects.vst3";

// A mixer with one deck playing four seconds of looping noise.
struct OneDeck {
    tarvio::test::OfflineEngine engine{kFrames, kRate};
    tarvio::Mixer mixer{engine, 1, nullptr, nullptr};
    std::vector<float> out = std::vector<float>(kFrames * 2);

    OneDeck() {
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        auto audio = std::make_shared<tarvio::DecodedAudio>();
        audio->sample_rate = kRate;
        audio->samples.resize(static_cast<std::size_t>(4 * kRate) * 2);
        for (auto& v : audio->samples)
            v = noise(gen);
        tarvio::Deck& deck = *mixer.get_deck(0);
        mixer.install_deck_audio(deck.deck_id, audio);
        deck.set_loop(true);
        deck.is_playing = true;
    }
    tarvio::EffectChain& chain() { return *mixer.get_deck(0)->effects; }
    void render() {
        mixer._audio_callback(out.data(), kFrames, nullptr, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
};

void BM_DeckWithGainPlugin(benchmark::State& state) {
    OneDeck plain;
    OneDeck with_plugin;
    with_plugin.chain().enabled = true;
    if (auto error = with_plugin.chain().add_vst(kGainBundle)) {
        state.SkipWithError(error->c_str());
        return;
    }
    with_plugin.chain().set_vst_param(0, "gain", tarvio::Value{-6.0});
    double plain_cpu = 0.0, plugin_cpu = 0.0;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        plain.render();
        const double t1 = thread_seconds();
        with_plugin.render();
        plugin_cpu += thread_seconds() - t1;
        plain_cpu += t1 - t0;
    }
    const double n = static_cast<double>(state.iterations());
    if (n == 0 || plain_cpu <= 0.0)
        return;
    state.counters["plain_pct_of_block"] = 100.0 * plain_cpu / n / kBlockSeconds;
    state.counters["plugin_pct_of_block"] = 100.0 * plugin_cpu / n / kBlockSeconds;
    state.counters["plugin_over_plain"] = plugin_cpu / plain_cpu;
}
BENCHMARK(BM_DeckWithGainPlugin)->Unit(benchmark::kMicrosecond);

void BM_AddVstWhileRendering(benchmark::State& state) {
    OneDeck deck;
    deck.chain().enabled = true;
    std::atomic<bool> loading{false};
    std::atomic<bool> stop{false};
    std::atomic<double> longest_loading{0.0}, longest_idle{0.0};
    std::thread render([&] {
        while (!stop.load()) {
            const bool during = loading.load();
            const auto start = std::chrono::steady_clock::now();
            deck.render();
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count();
            auto& longest = during ? longest_loading : longest_idle;
            if (us > longest.load())
                longest.store(us);
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // idle blocks first
    double add_seconds = 0.0;
    loading = true;  // from here on slots come and go without pause
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto error = deck.chain().add_vst(kGainBundle);
        add_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (error) {
            state.SkipWithError(error->c_str());
            break;
        }
        state.PauseTiming();
        deck.chain().remove_vst(0);
        state.ResumeTiming();
    }
    loading = false;
    stop = true;
    render.join();
    if (state.iterations() > 0)
        state.counters["add_vst_ms"] =
            1000.0 * add_seconds / static_cast<double>(state.iterations());
    state.counters["longest_block_us"] = longest_loading.load();
    state.counters["longest_block_idle_us"] = longest_idle.load();
}
BENCHMARK(BM_AddVstWhileRendering)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
