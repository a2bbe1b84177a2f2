// StatusWarningLimiter: lets at most one status warning a second through.
// Statuses within a second of the last warning are only counted; the next
// warning carries their number.
//
// Threads: one render thread.
#pragma once

namespace tarvio {

class StatusWarningLimiter {
  public:
    /// A status at time `now` (seconds on any steady clock). Returns 0 when
    /// no warning is due; otherwise the number of statuses the warning
    /// stands for: 1 for a plain warning, n + 1 when n were swallowed.
    unsigned on_status(double now) noexcept;

    double last_warning_time() const noexcept { return _last_underflow_time; }
    unsigned swallowed() const noexcept { return _underflow_count; }

  private:
    bool warned_ = false;
    double _last_underflow_time = 0.0;
    unsigned _underflow_count = 0;
};

}  // namespace tarvio
