// SwitchClock: time and waiting for the automatic-switching thread. The
// thread reads the time for its level-switch hold and waits out its
// intervals through this interface, so that tests can run the switching
// loop on a clock they move by hand. SteadySwitchClock is the real one.
//
// Threads: now() and wait_for() on the switching thread (now() also on
// others); wake() from any thread, the render thread included, and it must
// neither block nor allocate.
#pragma once

namespace tarvio {

class SwitchClock {
  public:
    virtual ~SwitchClock() = default;
    /// Seconds on a monotonic clock.
    virtual double now() = 0;
    /// Waits until `seconds` have passed or wake() is called; may return
    /// early for no reason (the caller looks at the time again).
    virtual void wait_for(double seconds) = 0;
    /// Ends the current or next wait early.
    virtual void wake() noexcept = 0;
};

}  // namespace tarvio
