// RoutingWarningLimiter: keeps multiroom routing warnings from repeating on
// every pass of the render loop (every few milliseconds). For each source
// of warnings (a deck, or the fallback to the master device) a warning is
// let through when it is new (its text differs from the last one let
// through for that source) or when kRepeatSeconds have passed since that
// one; clear() forgets a source once its trouble is over, so that a later
// recurrence is reported at once.
//
// Threads: one thread at a time (the multiroom render thread, or the
// user-interface thread while that thread does not run).
#pragma once

#include <string>
#include <vector>

namespace tarvio {

class RoutingWarningLimiter {
  public:
    static constexpr double kRepeatSeconds = 10.0;

    /// `sources` sources, numbered 0 ... sources-1.
    explicit RoutingWarningLimiter(int sources);

    /// True when `text` for `source` should be emitted at time `now`
    /// (seconds on a steady clock); remembers it if so.
    bool should_emit(int source, const std::string& text, double now);
    /// The source has no trouble any more.
    void clear(int source);
    void clear_all();

  private:
    struct Last {
        bool active = false;
        std::string text;
        double time = 0.0;
    };
    std::vector<Last> last_;
};

}  // namespace tarvio
