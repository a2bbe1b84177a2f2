// Cost of an effect chain per 2048-frame stereo block at 48 kHz, as a
// percentage of the block's duration ("pct_of_block"): all seven effects
// on, each effect alone, and a chain that is off.
#include <time.h>

#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/effects/effect_chain.h"
#include "thread_cpu_clock.h"

namespace {

using tarvio::bench::thread_seconds;

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 2048;
constexpr double kBlockSeconds = static_cast<double>(kFrames) / kRate;

std::vector<float> programme() {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(2 * kFrames);
    for (auto& v : x)
        v = dist(gen);
    return x;
}

// CPU time of the calling thread, so other programs on a busy machine do
// not count against the chain.
void report(benchmark::State& state, double cpu_seconds) {
    if (state.iterations() == 0)
        return;
    state.counters["pct_of_block"] =
        100.0 * cpu_seconds / static_cast<double>(state.iterations()) / kBlockSeconds;
}

void run_chain(benchmark::State& state, tarvio::EffectChain& chain) {
    const auto input = programme();
    std::vector<float> block(input.size());
    const double start = thread_seconds();
    for (auto _ : state) {
        std::memcpy(block.data(), input.data(), input.size() * sizeof(float));
        chain.process(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    report(state, thread_seconds() - start);
}

void BM_AllSevenEffects(benchmark::State& state) {
    tarvio::EffectChain chain(kRate);
    chain.enabled = true;
    for (auto name : tarvio::EffectChain::kEffectNames)
        chain.enable_effect(name, true);
    chain.set_eq_param("low", {{"gain_db", 3.0}});
    chain.set_eq_param("mid", {{"gain_db", -2.0}});
    chain.set_eq_param("high", {{"gain_db", 4.0}});
    run_chain(state, chain);
}
BENCHMARK(BM_AllSevenEffects);

void BM_OneEffect(benchmark::State& state) {
    const auto name = tarvio::EffectChain::kEffectNames[state.range(0)];
    state.SetLabel(std::string(name));
    tarvio::EffectChain chain(kRate);
    chain.enabled = true;
    chain.enable_effect(name, true);
    run_chain(state, chain);
}
BENCHMARK(BM_OneEffect)->DenseRange(0, 6);

// A chain that is off: one test and a return, the block untouched.
void BM_DisabledChain(benchmark::State& state) {
    tarvio::EffectChain chain(kRate);
    for (auto name : tarvio::EffectChain::kEffectNames)
        chain.enable_effect(name, true);
    auto block = programme();
    const double start = thread_seconds();
    for (auto _ : state) {
        chain.process(block.data(), kFrames);
        benchmark::DoNotOptimize(block.data());
    }
    report(state, thread_seconds() - start);
}
BENCHMARK(BM_DisabledChain);

}  // namespace

BENCHMARK_MAIN();
