// SteadySwitchClock: the switching thread's real clock: the steady clock
// and a semaphore that wake() releases (a lock-free counter and a futex
// wake-up, safe on the render thread).
//
// Threads: as SwitchClock.
#pragma once

#include <semaphore>

#include "audio/mixer/switch_clock.h"

namespace tarvio {

class SteadySwitchClock : public SwitchClock {
  public:
    double now() override;
    void wait_for(double seconds) override;
    void wake() noexcept override;

  private:
    // Wake-ups not yet consumed by a wait; each ends one wait early.
    std::counting_semaphore<1 << 20> wakeups_{0};
};

}  // namespace tarvio
