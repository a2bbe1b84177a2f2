// PresenterAlertRows: the alarm rows of the Options dialog.
#include "gui/presenter/presenter_alert_rows.h"

#include <algorithm>
#include <string>

#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "gui/accessibility.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Each row is a label and a spin control in a horizontal sizer; the control starts at its minimum
// and takes its accessible name from the label, so a screen reader speaks the row's text on focus.
wxSpinCtrl* add_row(wxWindow* parent, wxSizer* sizer, const std::string& text, int minimum,
                    int maximum) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(parent, wxID_ANY, wx_text(text + ":"));
    auto* spin = new wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, minimum, maximum, minimum);
    name_from_label(spin, label);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(spin, 0, wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);
    return spin;
}

void show(wxSpinCtrl* spin, int value) {
    // Clamping keeps out-of-range settings from reaching the control: a level of -200 shows as
    // -120, and a warning of 900 seconds as 600.
    spin->SetValue(std::clamp(value, spin->GetMin(), spin->GetMax()));
}

}  // namespace

PresenterAlertRows::PresenterAlertRows(wxWindow* parent, wxSizer* sizer) {
    track_end_seconds_ctrl =
        add_row(parent, sizer, _("Track-end warning (seconds, 0=off)"), 0, 600);
    dead_air_seconds_ctrl =
        add_row(parent, sizer, _("Dead-air alarm after (seconds, 0=off)"), 0, 600);
    dead_air_level_ctrl = add_row(parent, sizer, _("Dead-air level (dBFS)"), -120, 0);
    // Loading the defaults gives the rows values and a baseline before any config is read, so
    // is_modified is false on a fresh dialog.
    load(PresenterAlertSettings{});
}

void PresenterAlertRows::load(const PresenterAlertSettings& settings) {
    show(track_end_seconds_ctrl, settings.track_end_warning_seconds);
    show(dead_air_seconds_ctrl, settings.dead_air_seconds);
    show(dead_air_level_ctrl, settings.dead_air_level_db);
    // The baseline is read back from the controls, not taken from settings, so a clamped value
    // counts as unmodified.
    baseline_ = values();
}

void PresenterAlertRows::load(const ConfigManager& config) {
    load(PresenterAlertSettings::load(config));
}

PresenterAlertSettings PresenterAlertRows::values() const {
    PresenterAlertSettings settings;
    settings.track_end_warning_seconds = track_end_seconds_ctrl->GetValue();
    settings.dead_air_seconds = dead_air_seconds_ctrl->GetValue();
    settings.dead_air_level_db = dead_air_level_ctrl->GetValue();
    return settings;
}

void PresenterAlertRows::store(ConfigManager& config) {
    // The baseline moves before the write, so is_modified turns false right after a store.
    baseline_ = values();
    baseline_.store(config);
}

bool PresenterAlertRows::is_modified() const {
    return values() != baseline_;
}

}  // namespace tarvio
