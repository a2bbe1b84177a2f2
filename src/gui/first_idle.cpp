/*
 * Queues tasks until the window's first idle event, then runs them once, in the order added, and
 * unbinds itself. After that, add() posts each new task with CallAfter.
 */
#include "gui/first_idle.h"

#include <utility>

#include <wx/window.h>

#include "utils/startup_trace.h"

namespace tarvio {

FirstIdle::FirstIdle(wxWindow& window) : window_(window) {
    window_.Bind(wxEVT_IDLE, &FirstIdle::on_idle, this);
}

FirstIdle::~FirstIdle() {
    if (!passed_)
        window_.Unbind(wxEVT_IDLE, &FirstIdle::on_idle, this);
}

void FirstIdle::add(std::function<void()> task) {
    if (passed_) {
        window_.CallAfter(std::move(task));
        return;
    }
    tasks_.push_back(std::move(task));
}

void FirstIdle::on_idle(wxIdleEvent& event) {
    // Skip lets the window's other idle handlers still receive this event.
    event.Skip();
    window_.Unbind(wxEVT_IDLE, &FirstIdle::on_idle, this);
    passed_ = true;
    StartupTrace::mark("window: first idle, deferred start-up work begins");
    // A task may add another; that one goes through CallAfter.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& task : tasks)
        task();
}

}  // namespace tarvio
