/*
 * Sets the next try to now plus kPauses[failures], clamped to the last entry: no failures waits
 * 0.5 s, four or more wait 5 s.
 */
#include "audio/engine/recovery_schedule.h"

#include <algorithm>
#include <iterator>

namespace tarvio {

void RecoverySchedule::restart(double now) {
    failures_ = 0;
    next_try_ = now + pause_();
}

void RecoverySchedule::failed(double now) {
    ++failures_;
    next_try_ = now + pause_();
}

double RecoverySchedule::pause_() const {
    const auto last = static_cast<int>(std::size(kPauses)) - 1;
    return kPauses[std::min(failures_, last)];
}

}  // namespace tarvio
