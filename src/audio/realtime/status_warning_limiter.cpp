/*
 * Counts statuses inside the one-second window and reports them with the next warning.
 */
#include "audio/realtime/status_warning_limiter.h"

namespace tarvio {

unsigned StatusWarningLimiter::on_status(double now) noexcept {
    // Warning at 5.0; 5.3 and 5.8 return 0; 6.1 returns 3.
    if (warned_ && now - _last_underflow_time < 1.0) {
        ++_underflow_count;
        return 0;
    }
    unsigned represented = _underflow_count + 1;
    warned_ = true;
    _last_underflow_time = now;
    _underflow_count = 0;
    return represented;
}

}  // namespace tarvio
