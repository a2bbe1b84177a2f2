// TtsClock: the monotonic clock and the sleeps of speech announcements.
// The real clock is std::chrono::steady_clock; tests derive a clock whose
// time moves only when it is slept on, so that waits of seconds run at once.
//
// Threads: any; a sleep ends early when its stop token is triggered.
#pragma once

#include <chrono>
#include <stop_token>

namespace tarvio {

class TtsClock {
  public:
    using Duration = std::chrono::steady_clock::duration;

    virtual ~TtsClock() = default;

    /// Time since an arbitrary fixed point; never goes back.
    virtual Duration now();
    /// Sleeps for the duration; false when stop was requested before or during it.
    virtual bool sleep_for(Duration duration, std::stop_token stop);
};

}  // namespace tarvio
