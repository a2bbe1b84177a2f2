// ErrorRepeatLimiter: keeps a burst of identical error reports (a full disk
// fails every block) from reaching the user once per failure. A message
// passes when it differs from the last one that passed, or when kInterval
// has gone by since then; identical messages in between are held back and
// counted, and the next one that passes carries that count so that the
// log line can say "(repeated N times)". Messages are compared by hash, so
// admitting one allocates nothing.
//
// Threads: any; admit() takes a mutex of its own for a few assignments.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>

namespace tarvio {

class ErrorRepeatLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    /// The shortest time between two passes of the same message.
    static constexpr auto kInterval = std::chrono::seconds(5);

    struct Decision {
        bool pass = false;
        /// Identical messages held back since this one last passed.
        std::size_t repeats = 0;
    };

    Decision admit(std::string_view message, Clock::time_point now = Clock::now());
    /// Forgets the last message: the next one passes whatever it is.
    void reset();

  private:
    std::mutex mutex_;
    bool has_last_ = false;
    std::size_t last_hash_ = 0;
    Clock::time_point last_pass_{};
    std::size_t held_back_ = 0;
};

}  // namespace tarvio
