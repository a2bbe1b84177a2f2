// PresenterAlertRows: the rows of the Options dialog's Text-to-Speech page
// for the presenter's alarms: "Track-end warning (seconds, 0=off)",
// "Dead-air alarm after (seconds, 0=off)" and "Dead-air level (dBFS)", each
// a label and a spin control named after it for screen readers. It builds
// into the page's window and sizer, loads from and stores to the settings,
// and says whether its values differ from the baseline (the values loaded,
// or stored last).
//
// Threads: the user-interface thread only.
#pragma once

#include "gui/presenter/presenter_alert_settings.h"

class wxSizer;
class wxSpinCtrl;
class wxWindow;

namespace tarvio {

class ConfigManager;

class PresenterAlertRows {
  public:
    /// Appends the rows to `sizer`; the controls are children of `parent`.
    PresenterAlertRows(wxWindow* parent, wxSizer* sizer);

    /// Shows the settings' values (clamped into the rows' ranges) and makes
    /// them the baseline.
    void load(const PresenterAlertSettings& settings);
    void load(const ConfigManager& config);
    /// The values shown now.
    PresenterAlertSettings values() const;
    /// Writes the values into section Presenter (the caller saves the file)
    /// and makes them the baseline.
    void store(ConfigManager& config);
    /// The values shown differ from the baseline.
    bool is_modified() const;

    wxSpinCtrl* track_end_seconds_ctrl = nullptr;
    wxSpinCtrl* dead_air_seconds_ctrl = nullptr;
    wxSpinCtrl* dead_air_level_ctrl = nullptr;

  private:
    PresenterAlertSettings baseline_;
};

}  // namespace tarvio
