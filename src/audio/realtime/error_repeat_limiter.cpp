/*
 * Admits an error message only when it differs from the last one that passed or kInterval has
 * elapsed, counting identical messages held back in between; one mutex guards all of this state.
 */
#include "audio/realtime/error_repeat_limiter.h"

#include <functional>

namespace tarvio {

ErrorRepeatLimiter::Decision ErrorRepeatLimiter::admit(std::string_view message,
                                                       Clock::time_point now) {
    const std::size_t hash = std::hash<std::string_view>{}(message);
    std::lock_guard<std::mutex> lock(mutex_);
    Decision decision;
    // Example: one message at 0 s, 1 s, 2 s and 6 s passes at 0 s, is held at 1 s and 2 s, and
    // passes at 6 s with repeats 2.
    if (has_last_ && hash == last_hash_ && now - last_pass_ < kInterval) {
        ++held_back_;
        return decision;
    }
    decision.pass = true;
    // A different message reports 0, so the count held for the previous message is dropped.
    decision.repeats = (has_last_ && hash == last_hash_) ? held_back_ : 0;
    has_last_ = true;
    last_hash_ = hash;
    last_pass_ = now;
    held_back_ = 0;
    return decision;
}

void ErrorRepeatLimiter::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    has_last_ = false;
    held_back_ = 0;
}

}  // namespace tarvio
