/*
 * Locks and unlocks the mutex before notifying, so no waiting writer misses the notice.
 */
#include "audio/realtime/writer_wake.h"

namespace tarvio {

void WriterWake::wake() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    woken_.notify_all();
}

}  // namespace tarvio
