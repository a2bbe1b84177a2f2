// StreamHandlerRestartDelay: how long a stream's reader waits before it
// starts a new decoder after the previous one's output ended. A decoder
// that played steadily is followed by a new one at once, and so is the
// first short-lived one; further decoders that end without having played
// steadily (a server that is down, refuses the login or closes at once)
// are started after growing pauses: 0.5, 1, 2 and 4 seconds, then every
// 5 seconds, until one plays steadily again.
//
// Threads: used by one reader thread only; no locking.
#pragma once

#include <chrono>

namespace tarvio {

class StreamHandlerRestartDelay {
  public:
    using Clock = std::chrono::steady_clock;

    /// A decoder that delivered audio for at least this long played
    /// steadily.
    static constexpr auto kSteadyPlay = std::chrono::seconds(3);
    /// The longest pause between decoders.
    static constexpr auto kLongestPause = std::chrono::milliseconds(5000);

    /// A decoder has started.
    void decoder_started();
    /// The decoder delivered audio.
    void audio_received(Clock::time_point now);
    /// The decoder's output ended: the pause before the next decoder.
    Clock::duration decoder_ended(Clock::time_point now);

    /// Decoders in a row that ended without playing steadily.
    int short_runs() const { return short_runs_; }

  private:
    int short_runs_ = 0;
    bool has_audio_ = false;
    Clock::time_point first_audio_{};
};

}  // namespace tarvio
