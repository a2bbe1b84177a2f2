// SleepTimer: the running sleep timer and what happens when it runs out.
// It keeps the running timer's record and the monotonic clock reading of
// its start, tells the window's one-shot timer when to fire, and on expiry
// stops all playback and then does nothing more, asks the window to close
// (its close sequence, unsaved-changes prompt included, decides) or starts
// the system's shutdown command, which is looked up on the search path and
// not waited for.
//
// The clock is injected (monotonic seconds) so that tests read remaining
// time without waiting; the one-shot timer itself belongs to the window and
// is driven through the callbacks, which report back through elapsed().
//
// Threads: user-interface thread only. The shutdown command runs as a
// process of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/sleep_timer_config.h"

class wxWindow;

namespace tarvio {

class ChildProcess;
class UserPrompts;

class SleepTimer {
  public:
    /// A monotonic clock in seconds.
    using Clock = std::function<double()>;

    /// What the timer needs from the window; each callback may be empty.
    struct Callbacks {
        /// Starts the window's one-shot timer (milliseconds), replacing a
        /// running one.
        std::function<void(int)> start_timer;
        std::function<void()> stop_timer;
        /// A message for status field 0.
        std::function<void(const std::string&)> status;
        std::function<void(const std::string&)> speak;
        /// Stops every deck and refreshes the transport and deck views.
        std::function<void()> stop_all;
        /// Runs the window's close sequence as for any close request.
        std::function<void()> request_close;
    };

    /// The longest time the one-shot timer is started for.
    static constexpr long long kMaxTimerMilliseconds = 86'400'000;

    /// `dialog_parent` owns the warning box (null: none); `clock` null: the
    /// steady clock.
    SleepTimer(UserPrompts& prompts, wxWindow* dialog_parent, Callbacks callbacks,
               Clock clock = nullptr);
    ~SleepTimer();
    SleepTimer(const SleepTimer&) = delete;
    SleepTimer& operator=(const SleepTimer&) = delete;

    /// The running timer's record, or nothing.
    const std::optional<SleepTimerConfig>& config() const { return config_; }
    /// Seconds left (not below 0), or nothing when no timer runs.
    std::optional<double> remaining_seconds() const;
    /// Starts the timer, replacing a running one.
    void start(const SleepTimerConfig& config);
    void cancel();
    /// The window's one-shot timer fired.
    void elapsed();
    /// Stops playback and carries out `action`.
    void execute_action(const std::string& action);
    /// Starts the shutdown command; true when it could be started.
    bool shutdown_computer();
    /// The platform's shutdown command line.
    static std::vector<std::string> shutdown_command();

  private:
    void report_status(const std::string& text);
    void speak(const std::string& text);

    UserPrompts& prompts_;
    wxWindow* dialog_parent_;
    Callbacks callbacks_;
    Clock clock_;
    std::optional<SleepTimerConfig> config_;
    std::optional<double> started_at_;
    /// Kept so that the command is not ended before it has done its work.
    std::unique_ptr<ChildProcess> shutdown_process_;
};

}  // namespace tarvio
