/*
 * Real clock: now reads steady_clock's time since its epoch, and sleep_for waits on a local
 * condition variable that only the timeout or the stop token can end.
 */
#include "speech/tts_clock.h"

#include <condition_variable>
#include <mutex>

namespace tarvio {

TtsClock::Duration TtsClock::now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool TtsClock::sleep_for(Duration duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace tarvio
