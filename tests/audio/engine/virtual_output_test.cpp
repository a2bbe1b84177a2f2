// The master output with the device "null": device choices that need no
// device list, and the virtual output's pace, its refusal to catch up and
// its promise never to render after stop_stream has returned.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/engine/audio_engine.h"

namespace tarvio {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(DeviceChoice, NullAndDefaultNeedNoDeviceList) {
    AudioEngine engine(2048, 48000, Value{std::string(" NULL ")});
    EXPECT_TRUE(engine.is_null_output_device());
    struct Case {
        Value device;
        DeviceChoice expected;
    } cases[] = {
        {Value{}, DeviceChoice::system_default()},
        {Value{std::string("default")}, DeviceChoice::system_default()},
        {Value{std::string("null")}, DeviceChoice::null_output()},
        {Value{std::string("\tNuLL\n")}, DeviceChoice::null_output()},
        {Value{true}, DeviceChoice::system_default()},  // not a device choice at all
        {Value{2.5}, DeviceChoice::system_default()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine._validate_device(c.device), c.expected);
    EXPECT_EQ(DeviceChoice::null_output().to_string(), "null");
    EXPECT_EQ(DeviceChoice::system_default().to_string(), "default");
    EXPECT_EQ(DeviceChoice::device(3).to_string(), "3");
}

/// Records when each render call began.
struct CallLog {
    std::mutex mutex;
    std::vector<Clock::time_point> starts;
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return starts.size();
    }
};

TEST(VirtualOutput, RendersOneBlockPerBlockDuration) {
    // 480 frames at 48000 Hz: one block every 10 ms.
    AudioEngine engine(480, 48000, Value{std::string(" NULL ")});
    CallLog calls;
    std::atomic<unsigned long> frames_seen{0};
    auto begin = Clock::now();
    engine.start_stream([&](float* out, unsigned long frames, const PaStreamCallbackTimeInfo* info,
                            PaStreamCallbackFlags status) {
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(out[0], 0.0f);  // handed a silent block
        frames_seen = frames;
        std::lock_guard<std::mutex> lock(calls.mutex);
        calls.starts.push_back(Clock::now());
    });
    EXPECT_TRUE(engine.is_running());
    std::this_thread::sleep_for(500ms);
    engine.stop_stream();
    double elapsed_blocks = std::chrono::duration<double>(Clock::now() - begin).count() / 0.010;
    EXPECT_FALSE(engine.is_running());
    EXPECT_EQ(frames_seen.load(), 480u);
    // Never ahead of the clock; behind only when the machine is busy.
    EXPECT_LE(static_cast<double>(calls.count()), elapsed_blocks + 1.0);
    EXPECT_GE(static_cast<double>(calls.count()), elapsed_blocks * 0.5);
}

TEST(VirtualOutput, ALateLoopDoesNotCatchUp) {
    AudioEngine engine(480, 48000, Value{std::string("null")});
    CallLog calls;
    engine.start_stream(
        [&](float*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
            std::size_t n;
            {
                std::lock_guard<std::mutex> lock(calls.mutex);
                calls.starts.push_back(Clock::now());
                n = calls.starts.size();
            }
            if (n == 3)
                std::this_thread::sleep_for(200ms);  // twenty blocks late
        });
    while (calls.count() < 3)
        std::this_thread::sleep_for(1ms);
    auto stall_began = Clock::now();
    std::this_thread::sleep_for(300ms);
    engine.stop_stream();
    std::lock_guard<std::mutex> lock(calls.mutex);
    // After the stall the loop starts again from "now": the 100 ms after it
    // hold about ten blocks, not the twenty missed ones on top.
    auto after = stall_began + 200ms;
    std::size_t in_window = 0;
    for (auto t : calls.starts)
        in_window += t >= after && t < after + 100ms;
    EXPECT_LE(in_window, 12u);
}

TEST(VirtualOutput, NoCallStartsAfterStopStreamReturnsEvenWhenACallHangs) {
    AudioEngine engine(480, 48000, Value{std::string("null")});
    std::atomic<int> calls{0};
    std::atomic<bool> hang{false};
    engine.start_stream(
        [&](float*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags) {
            calls.fetch_add(1);
            if (hang.load())
                std::this_thread::sleep_for(1500ms);
        });
    while (calls.load() < 2)
        std::this_thread::sleep_for(1ms);
    hang = true;
    int at_hang = calls.load();
    while (calls.load() == at_hang)
        std::this_thread::sleep_for(1ms);  // a call now hangs
    auto before = Clock::now();
    engine.stop_stream();  // gives up waiting after one second
    auto waited = Clock::now() - before;
    int at_return = calls.load();
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 3000ms);
    std::this_thread::sleep_for(1000ms);  // the hanging call ends meanwhile
    EXPECT_EQ(calls.load(), at_return);
}

TEST(VirtualOutput, StartingARunningOutputRestartsIt) {
    AudioEngine engine(480, 48000, Value{std::string("null")});
    std::atomic<int> first{0}, second{0};
    engine.start_stream([&](float*, unsigned long, const PaStreamCallbackTimeInfo*,
                            PaStreamCallbackFlags) { first.fetch_add(1); });
    while (first.load() == 0)
        std::this_thread::sleep_for(1ms);
    engine.start_stream([&](float*, unsigned long, const PaStreamCallbackTimeInfo*,
                            PaStreamCallbackFlags) { second.fetch_add(1); });
    int first_after_restart = first.load();
    while (second.load() < 3)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(first.load(), first_after_restart);
    engine.stop_stream();
}

}  // namespace
}  // namespace tarvio
