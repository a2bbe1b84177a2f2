// AutomationPage: the Options dialog's "Automation" page: the automatic
// mode's switch interval and crossfade, and level-based switching.
//
// Threads: user-interface thread only.
#pragma once

#include "gui/options/options_page.h"

namespace tarvio {

class AutomationPage : public OptionsPage {
  public:
    AutomationPage(wxWindow* parent, const ConfigManager& settings,
                   std::function<void()> on_change);

    void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) override;

    wxSpinCtrl* switch_interval_spin = nullptr;
    wxCheckBox* crossfade_check = nullptr;
    AccessibleSpinCtrl* crossfade_duration_spin = nullptr;
    wxCheckBox* level_switch_check = nullptr;
    wxSpinCtrl* threshold_spin = nullptr;
    wxSpinCtrl* hysteresis_spin = nullptr;
    wxSpinCtrl* hold_time_spin = nullptr;
};

}  // namespace tarvio
