/*
 * Real SwitchClock: now() reads monotonic seconds, and wait_for() blocks on the semaphore until
 * the timeout or a wake() release.
 */
#include "audio/mixer/steady_switch_clock.h"

#include "audio/realtime/monotonic_seconds.h"

namespace tarvio {

double SteadySwitchClock::now() {
    return monotonic_seconds();
}

void SteadySwitchClock::wait_for(double seconds) {
    // Zero, negative or NaN waits return at once and leave pending wake-ups unconsumed.
    if (!(seconds > 0.0))
        return;
    (void)wakeups_.try_acquire_for(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds)));
}

void SteadySwitchClock::wake() noexcept {
    wakeups_.release();
}

}  // namespace tarvio
