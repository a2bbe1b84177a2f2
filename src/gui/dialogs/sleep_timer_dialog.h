// SleepTimerDialog: sets, changes or cancels the sleep timer. Shows the
// remaining time while a timer runs, the minutes until the action (a whole
// number from 1 to 1440) and the action to take, and "Cancel Timer" while a
// timer runs. The caller shows it modally: OK gives GetTimerConfig,
// otherwise WasTimerCancelled tells whether "Cancel Timer" closed it.
//
// Threads: user-interface thread only.
#pragma once

#include <optional>

#include <wx/dialog.h>

#include "gui/sleep_timer_config.h"

class wxButton;
class wxChoice;
class wxCommandEvent;
class wxSpinCtrl;
class wxStaticText;

namespace tarvio {

class SleepTimerDialog : public wxDialog {
  public:
    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 1440;
    static constexpr int kDefaultMinutes = 30;

    /// `current` is the running timer's record and `remaining_seconds` its
    /// time left; both empty when no timer runs.
    SleepTimerDialog(wxWindow* parent, const std::optional<SleepTimerConfig>& current,
                     std::optional<double> remaining_seconds);

    bool WasTimerCancelled() const { return timer_cancelled_; }
    SleepTimerConfig GetTimerConfig() const;

    /// Seconds left as whole minutes, rounded to the nearest and at least 1.
    static int remaining_minutes(double seconds);

    wxStaticText* status_text = nullptr;
    wxSpinCtrl* minutes_spin = nullptr;
    wxChoice* action_choice = nullptr;
    wxButton* cancel_timer_button = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

  private:
    void build(const std::optional<SleepTimerConfig>& current,
               std::optional<double> remaining_seconds);
    void on_cancel_timer(wxCommandEvent& event);

    bool timer_cancelled_ = false;
};

}  // namespace tarvio
