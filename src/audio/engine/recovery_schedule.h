// RecoverySchedule: when the watchdog tries to open an output device again
// after the device was lost: the first try soon, then after growing pauses
// (0.5, 1, 2 and 4 seconds), then every 5 seconds for as long as it takes.
//
// Threads: a plain value (the watchdog's thread).
#pragma once

namespace tarvio {

class RecoverySchedule {
  public:
    /// The pauses before each try, in seconds; the last one repeats.
    static constexpr double kPauses[] = {0.5, 1.0, 2.0, 4.0, 5.0};

    /// Starts over at `now`: the first try is due after the first pause.
    void restart(double now);
    /// A try made at `now` failed: the next one after the next pause.
    void failed(double now);
    /// When the next try is due (monotonic seconds).
    double next_try() const { return next_try_; }
    bool due(double now) const { return now >= next_try_; }
    /// Tries that failed since restart().
    int failures() const { return failures_; }

  private:
    double pause_() const;

    double next_try_ = 0.0;
    int failures_ = 0;
};

}  // namespace tarvio
