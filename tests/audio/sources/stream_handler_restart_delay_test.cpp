// StreamHandlerRestartDelay: the pauses between decoders that keep ending
// without playing, and the return to immediate restarts after one played.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "audio/sources/stream_handler_restart_delay.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using Clock = StreamHandlerRestartDelay::Clock;

// One decoder: how long it delivered audio (none: -1 s), and the pause
// expected after it ends.
struct DecoderRun {
    std::chrono::milliseconds audio_for;
    std::chrono::milliseconds pause;
};

TEST(StreamHandlerRestartDelay, PausesGrowWhileDecodersEndEarlyAndResetAfterSteadyPlay) {
    const std::vector<DecoderRun> runs = {
        {-1000ms, 0ms},    // the first early end: at once
        {-1000ms, 500ms},  // server still down
        {0ms, 1000ms},     // a moment of audio is not steady play
        {-1000ms, 2000ms}, {2900ms, 4000ms},
        {-1000ms, 5000ms}, {-1000ms, 5000ms},  // every 5 seconds from here on
        {3000ms, 0ms},                         // played steadily: at once
        {-1000ms, 0ms},                        // and the next early end is a first one again
        {-1000ms, 500ms},  {60000ms, 0ms},
    };
    StreamHandlerRestartDelay delay;
    auto now = Clock::now();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        delay.decoder_started();
        now += 100ms;
        if (runs[i].audio_for >= 0ms) {
            delay.audio_received(now);
            delay.audio_received(now + runs[i].audio_for / 2);
            now += runs[i].audio_for;
        }
        EXPECT_EQ(delay.decoder_ended(now), Clock::duration(runs[i].pause)) << "run " << i;
    }
}

}  // namespace
}  // namespace tarvio
