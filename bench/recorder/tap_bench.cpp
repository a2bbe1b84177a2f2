// What the taps cost the render thread: one 2048-frame stereo block handed
// to the master recorder (buffering its pre-roll, or recording a WAV file
// while its writer thread runs) and to the live streamer. Reported as a
// share of the block's duration at 48000 Hz (ratio_to_block).
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/recording/recorder.h"
#include "recorder/discarding_streamer.h"

namespace tarvio {
namespace {

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 2048;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

std::vector<float> test_block() {
    std::vector<float> block(kBlock * 2);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(i % 200) / 200.0f;
    return block;
}

void report_ratio(benchmark::State& state) {
    state.counters["ratio_to_block"] = benchmark::Counter(
        kBlockSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RecorderBufferingPreRoll(benchmark::State& state) {
    Recorder recorder(kRate, 2, 16, "wav", 192, 30);
    const auto block = test_block();
    for (auto _ : state)
        recorder.push_block(block.data(), kBlock);
    report_ratio(state);
}
BENCHMARK(BM_RecorderBufferingPreRoll);

void BM_RecorderRecordingWav(benchmark::State& state) {
    // A 120 s ring takes every block of the run even if the writer lags, so
    // each push is a full copy.
    Recorder recorder(kRate, 2, 16, "wav", 192, 120);
    const auto file = std::filesystem::temp_directory_path() / "tarvio_tap_bench.wav";
    recorder.start_recording(file.string());
    const auto block = test_block();
    for (auto _ : state)
        recorder.push_block(block.data(), kBlock);
    report_ratio(state);
    state.counters["frames_lost"] = static_cast<double>(recorder.frames_lost());
    recorder.stop_recording();
    std::filesystem::remove(file);
}
BENCHMARK(BM_RecorderRecordingWav)->Iterations(2000);

void BM_StreamerQueueing(benchmark::State& state) {
    DiscardingStreamer streamer(kRate, kBlock);
    const auto block = test_block();
    for (auto _ : state)
        (*streamer).push_block(block.data(), kBlock);
    report_ratio(state);
    state.counters["streaming"] = (*streamer).is_streaming() ? 1 : 0;
}
BENCHMARK(BM_StreamerQueueing);

// Both master taps on, as the mixer feeds them after the master bus.
void BM_BothTapsRecordingAndStreaming(benchmark::State& state) {
    Recorder recorder(kRate, 2, 16, "wav", 192, 120);
    const auto file = std::filesystem::temp_directory_path() / "tarvio_tap_bench_both.wav";
    recorder.start_recording(file.string());
    DiscardingStreamer streamer(kRate, kBlock);
    const auto block = test_block();
    for (auto _ : state) {
        recorder.push_block(block.data(), kBlock);
        (*streamer).push_block(block.data(), kBlock);
    }
    report_ratio(state);
    state.counters["frames_lost"] = static_cast<double>(recorder.frames_lost());
    recorder.stop_recording();
    std::filesystem::remove(file);
}
BENCHMARK(BM_BothTapsRecordingAndStreaming)->Iterations(2000);

}  // namespace
}  // namespace tarvio

BENCHMARK_MAIN();
