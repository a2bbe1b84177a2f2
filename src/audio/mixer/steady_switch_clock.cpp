#include "audio/mixer/steady_switch_clock.h"

#include <chrono>

namespace tarvio {

double SteadySwitchClock::now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadySwitchClock::wait_for(double seconds) {
    if (!(seconds > 0.0))
        return;
    (void)wakeups_.try_acquire_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
}

void SteadySwitchClock::wake() noexcept {
    wakeups_.release();
}

}  // namespace tarvio
