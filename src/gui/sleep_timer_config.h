// SleepTimerConfig: what a sleep timer was set to, an immutable record of
// the minutes until its action and the action itself (one of the three
// ACTION_ values).
//
// Threads: immutable; any thread.
#pragma once

#include <string>
#include <utility>

namespace tarvio {

class SleepTimerConfig {
  public:
    static constexpr const char* ACTION_STOP_ALL = "stop_all";
    static constexpr const char* ACTION_STOP_ALL_AND_EXIT = "stop_all_and_exit";
    static constexpr const char* ACTION_SHUTDOWN = "shutdown";

    SleepTimerConfig(int minutes, std::string action)
        : minutes_(minutes), action_(std::move(action)) {}

    int minutes() const { return minutes_; }
    const std::string& action() const { return action_; }
    long long seconds() const { return static_cast<long long>(minutes_) * 60; }

    bool operator==(const SleepTimerConfig&) const = default;

  private:
    int minutes_;
    std::string action_;
};

}  // namespace tarvio
