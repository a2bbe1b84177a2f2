// Seconds on the steady clock, as the render path's rate limiters, the
// switching clock and the multiroom loop measure time. Never goes back;
// its zero is arbitrary, so only differences mean anything.
//
// Threads: any; allocation- and lock-free.
#pragma once

#include <chrono>

namespace tarvio {

inline double monotonic_seconds() noexcept {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace tarvio
