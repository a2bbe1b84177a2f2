/*
 * Per source, remembers the last warning text let through and when, and suppresses identical text
 * repeated within kRepeatSeconds.
 */
#include "audio/realtime/routing_warning_limiter.h"

namespace tarvio {

RoutingWarningLimiter::RoutingWarningLimiter(int sources)
    : last_(static_cast<std::size_t>(sources > 0 ? sources : 0)) {}

bool RoutingWarningLimiter::should_emit(int source, const std::string& text, double now) {
    // Sources outside the range are never limited.
    if (source < 0 || static_cast<std::size_t>(source) >= last_.size())
        return true;
    Last& last = last_[static_cast<std::size_t>(source)];
    // Text let through at 3.0 is suppressed at 12.0; at 13.0 the difference reaches 10, so it
    // passes and 13.0 is remembered.
    if (last.active && last.text == text && now - last.time < kRepeatSeconds)
        return false;
    last.active = true;
    last.text = text;
    last.time = now;
    return true;
}

void RoutingWarningLimiter::clear(int source) {
    if (source >= 0 && static_cast<std::size_t>(source) < last_.size())
        last_[static_cast<std::size_t>(source)].active = false;
}

void RoutingWarningLimiter::clear_all() {
    for (auto& last : last_)
        last.active = false;
}

}  // namespace tarvio
