/*
 * Judges each decoder's run for the reader thread. decoder_started clears the audio mark,
 * audio_received records when audio first arrived, and decoder_ended turns the run into the pause
 * before the next decoder while counting short runs in a row.
 */
#include "audio/sources/stream_handler_restart_delay.h"

#include <algorithm>

namespace tarvio {

void StreamHandlerRestartDelay::decoder_started() {
    has_audio_ = false;
}

void StreamHandlerRestartDelay::audio_received(Clock::time_point now) {
    if (!has_audio_) {
        has_audio_ = true;
        first_audio_ = now;
    }
}

StreamHandlerRestartDelay::Clock::duration StreamHandlerRestartDelay::decoder_ended(
    Clock::time_point now) {
    // Steady means the first audio came at least kSteadyPlay before the end; audio first at 10 s
    // that ends at 12 s is short.
    const bool steady = has_audio_ && now - first_audio_ >= kSteadyPlay;
    has_audio_ = false;
    if (steady) {
        short_runs_ = 0;
        return Clock::duration::zero();
    }
    ++short_runs_;
    if (short_runs_ == 1)
        return Clock::duration::zero();
    // 0.5 s doubled for every further short run, at most kLongestPause.
    const int doublings = std::min(short_runs_ - 2, 4);
    // Short runs 2, 3, 4, 5 and 6 give 0.5, 1, 2, 4 and 8 s; the last is capped to 5 s.
    const auto pause = std::chrono::milliseconds(500) * (1 << doublings);
    return std::min<Clock::duration>(pause, kLongestPause);
}

}  // namespace tarvio
