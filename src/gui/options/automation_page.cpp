/*
 * Builds the Automation page from the Automation section of the settings and writes every control
 * back in store(). Whole-number settings are read as floats and rounded for the integer spin
 * controls. The crossfade duration keeps its decimals and is clamped and rounded to one decimal
 * when stored. No setting on this page is reported as needing a restart.
 */
#include "gui/options/automation_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/checkbox.h>
#include <wx/font.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "config/config_manager.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_spin_ctrl.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// lround rounds halves away from zero, so a stored 2.5 shows as 3 and -30.5 as -31.
int whole(const ConfigManager& settings, const char* key, double fallback) {
    return static_cast<int>(std::lround(settings.getfloat("Automation", key, fallback)));
}

}  // namespace

AutomationPage::AutomationPage(wxWindow* parent, const ConfigManager& settings,
                               std::function<void()> on_change)
    : OptionsPage(parent, "automation", std::move(on_change)) {
    switch_interval_spin =
        add_spin(_("Switch Interval (seconds)"), 1, 300, whole(settings, "switch_interval", 10));
    crossfade_check = add_check(_("Enable Crossfade"),
                                settings.getboolean("Automation", "crossfade_enabled", true));
    crossfade_duration_spin =
        add_real_spin(_("Crossfade Duration (seconds)"),
                      settings.getfloat("Automation", "crossfade_duration", 2.0), 0.5, 10.0, 0.1);

    // A rule and a bold heading set the level-based settings apart from the interval and crossfade
    // settings above.
    add_wide(new wxStaticLine(this, wxID_ANY), wxTOP | wxBOTTOM);
    auto* heading = new wxStaticText(this, wxID_ANY, wx_text(_("Level-Based Switching")));
    wxFont bold = heading->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    heading->SetFont(bold);
    add_wide(heading, wxBOTTOM);

    level_switch_check =
        add_check(_("Enable level-based switching"),
                  settings.getboolean("Automation", "level_switch_enabled", false));
    threshold_spin =
        add_spin(_("Threshold (dB)"), -60, 0, whole(settings, "level_threshold_db", -30.0));
    hysteresis_spin =
        add_spin(_("Hysteresis (dB)"), 0, 20, whole(settings, "level_hysteresis_db", 3.0));
    hold_time_spin =
        add_spin(_("Hold Time (seconds)"), 1, 30, whole(settings, "level_hold_time", 3.0));
}

// The restart list is left untouched.
void AutomationPage::store(ConfigManager& settings, std::vector<std::string>&) {
    settings.set("Automation", "switch_interval", switch_interval_spin->GetValue());
    settings.set("Automation", "crossfade_enabled", crossfade_check->GetValue());
    // A number typed by hand outside the range is stored at its nearer end,
    // with one decimal.
    const double duration =
        std::clamp(crossfade_duration_spin->GetValue(), crossfade_duration_spin->min_val,
                   crossfade_duration_spin->max_val);
    // For example, 12.34 is stored as 10.0 and 1.26 as 1.3.
    settings.set("Automation", "crossfade_duration", std::round(duration * 10.0) / 10.0);
    settings.set("Automation", "level_switch_enabled", level_switch_check->GetValue());
    // The integer spins are written as whole numbers, although the constructor reads them back
    // with getfloat and rounds them.
    settings.set("Automation", "level_threshold_db", threshold_spin->GetValue());
    settings.set("Automation", "level_hysteresis_db", hysteresis_spin->GetValue());
    settings.set("Automation", "level_hold_time", hold_time_spin->GetValue());
}

}  // namespace tarvio
