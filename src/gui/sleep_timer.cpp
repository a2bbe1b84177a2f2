/*
 * Runs the sleep timer. start records the config and the clock reading, then arms the window's
 * one-shot timer through the callbacks. cancel disarms it. elapsed, called when that timer fires,
 * clears the running state and then carries out the configured action. Each callback may be empty
 * and is checked before every call.
 */
#include "gui/sleep_timer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>
#include <wx/defs.h>

#include "gui/user_prompts.h"
#include "utils/child_process.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Steady-clock seconds, which do not jump when the wall clock is changed; only differences between
// two readings are used.
double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A null clock falls back to steady_seconds, so remaining_seconds always has a clock to read.
SleepTimer::SleepTimer(UserPrompts& prompts, wxWindow* dialog_parent, Callbacks callbacks,
                       Clock clock)
    : prompts_(prompts),
      dialog_parent_(dialog_parent),
      callbacks_(std::move(callbacks)),
      clock_(clock ? std::move(clock) : Clock(steady_seconds)) {}

SleepTimer::~SleepTimer() = default;

std::optional<double> SleepTimer::remaining_seconds() const {
    if (!config_ || !started_at_)
        return std::nullopt;
    // Example: a 10-minute timer is 600 s; started at clock 100.0 and read at 250.0 it gives 600 -
    // 150 = 450. Past expiry the result would be negative, and max clamps it to 0.
    const double left = static_cast<double>(config_->seconds()) - (clock_() - *started_at_);
    return std::max(0.0, left);
}

void SleepTimer::start(const SleepTimerConfig& config) {
    if (callbacks_.stop_timer)
        callbacks_.stop_timer();
    config_.emplace(config);
    started_at_ = clock_();
    // The cap keeps the value within int before the cast: 30 minutes gives 1,800,000 ms, while
    // 2,000 minutes (120,000,000) is cut to 86,400,000.
    const long long milliseconds = std::min(config.seconds() * 1000, kMaxTimerMilliseconds);
    if (callbacks_.start_timer)
        callbacks_.start_timer(static_cast<int>(milliseconds));
    const std::string text = fmt::format(fmt::runtime(_("Sleep timer started: {minutes} min")),
                                         fmt::arg("minutes", config.minutes()));
    report_status(text);
    speak(text);
}

void SleepTimer::cancel() {
    if (callbacks_.stop_timer)
        callbacks_.stop_timer();
    config_.reset();
    started_at_.reset();
    const std::string text = _("Sleep timer cancelled");
    report_status(text);
    speak(text);
}

void SleepTimer::elapsed() {
    // Moving leaves config_ engaged, so it is reset explicitly. With both members cleared, config
    // and remaining_seconds already report no timer while the action runs.
    auto config = std::move(config_);
    config_.reset();
    started_at_.reset();
    if (config)
        execute_action(config->action());
}

void SleepTimer::execute_action(const std::string& action) {
    // Playback stops for every action. An action string that matches none of the constants takes
    // the last branch, the plain stop.
    if (callbacks_.stop_all)
        callbacks_.stop_all();
    if (action == SleepTimerConfig::ACTION_STOP_ALL_AND_EXIT) {
        report_status(_("Sleep timer expired: stopping playback and exiting"));
        if (callbacks_.request_close)
            callbacks_.request_close();
    } else if (action == SleepTimerConfig::ACTION_SHUTDOWN) {
        report_status(_("Sleep timer expired: shutting down computer"));
        if (!shutdown_computer()) {
            prompts_.message_box(
                dialog_parent_,
                _("Playback was stopped, but the computer could not be shut down automatically."),
                _("Sleep Timer"), wxOK | wxICON_WARNING);
        }
    } else {
        report_status(_("Sleep timer expired: playback stopped"));
        speak(_("Sleep timer expired"));
    }
}

bool SleepTimer::shutdown_computer() {
    auto process = std::make_unique<ChildProcess>();
    if (!process->start(shutdown_command(), ChildProcess::Options{}))
        return false;
    shutdown_process_ = std::move(process);
    return true;
}

std::vector<std::string> SleepTimer::shutdown_command() {
#if defined(_WIN32)
    return {"shutdown", "/s", "/t", "0"};
#elif defined(__APPLE__)
    return {"osascript", "-e", "tell application \"System Events\" to shut down"};
#else
    return {"systemctl", "poweroff"};
#endif
}

void SleepTimer::report_status(const std::string& text) {
    if (callbacks_.status)
        callbacks_.status(text);
}

void SleepTimer::speak(const std::string& text) {
    if (callbacks_.speak)
        callbacks_.speak(text);
}

}  // namespace tarvio
