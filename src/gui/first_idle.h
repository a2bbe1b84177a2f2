// FirstIdle: work the window does not need to show itself, held back until
// its first idle event (the window is built, shown and its first events
// handled), so that it does not compete with start-up for the processor.
// A task added after that first idle runs at the next turn of the event
// loop. Tasks that would wait (a device listing, starting a program) hand
// their work to a thread of their own.
//
// Threads: the user-interface thread only.
#pragma once

#include <functional>
#include <vector>

class wxIdleEvent;
class wxWindow;

namespace tarvio {

class FirstIdle {
  public:
    explicit FirstIdle(wxWindow& window);
    /// Tasks not run by then are dropped.
    ~FirstIdle();
    FirstIdle(const FirstIdle&) = delete;
    FirstIdle& operator=(const FirstIdle&) = delete;

    /// Runs `task` on the window's first idle event, or soon when that has
    /// passed. Tasks run in the order added.
    void add(std::function<void()> task);
    bool passed() const { return passed_; }

  private:
    void on_idle(wxIdleEvent& event);

    wxWindow& window_;
    std::vector<std::function<void()>> tasks_;
    bool passed_ = false;
};

}  // namespace tarvio
