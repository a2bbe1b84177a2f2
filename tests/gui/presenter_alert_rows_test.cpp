// PresenterAlertRows under Xvfb: the rows' labels and screen-reader names,
// loading from config.ini (values outside a row's range shown clamped),
// the modified test against the baseline, and storing.
#include "gui/presenter/presenter_alert_rows.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>

#include "config/config_manager.h"
#include "config/config_test_support.h"
#include "config/credentials/memory_credential_store.h"
#include "qivwxcontrols/accessible_naming.h"

namespace tarvio::test {
namespace {

class PresenterAlertRowsTest : public testing::Test {
  protected:
    // The rows add their controls to the sizer they are given. The frame is shown so the controls
    // are laid out as in the Options page.
    PresenterAlertRowsTest() {
        frame = new wxFrame(nullptr, wxID_ANY, "Options");
        panel = new wxPanel(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        rows = std::make_unique<PresenterAlertRows>(panel, sizer);
        panel->SetSizer(sizer);
        frame->Show();
    }
    ~PresenterAlertRowsTest() override { frame->Destroy(); }

    // write_config sets what a ConfigManager built afterwards reads as config.ini.
    SettingsHome home;
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    std::unique_ptr<PresenterAlertRows> rows;
};

TEST_F(PresenterAlertRowsTest, RowsAreNamedAfterTheirLabels) {
    // The screen-reader name of each spin control must equal its visible label text.
    const std::pair<wxSpinCtrl*, const char*> named[] = {
        {rows->track_end_seconds_ctrl, "Track-end warning (seconds, 0=off)"},
        {rows->dead_air_seconds_ctrl, "Dead-air alarm after (seconds, 0=off)"},
        {rows->dead_air_level_ctrl, "Dead-air level (dBFS)"},
    };
    for (const auto& [control, name] : named)
        EXPECT_EQ(get_accessible_name(control).utf8_string(), name);
    // New rows show the default settings, and that is their baseline, so they start unmodified.
    EXPECT_EQ(rows->values(), PresenterAlertSettings{});
    EXPECT_FALSE(rows->is_modified());
}

TEST_F(PresenterAlertRowsTest, LoadsChangesAndStores) {
    // A stored 900 exceeds the track-end row's range and is shown as 600. Values that are in range
    // pass through unchanged.
    home.write_config(
        "[Presenter]\ntrack_end_warning_seconds = 900\ndead_air_seconds = 0\n"
        "dead_air_level_db = -40\n");
    ConfigManager config(std::make_shared<MemoryCredentialStore>());
    // Loading sets the baseline as well as the controls, so the clamped 600 does not count as a
    // change.
    rows->load(config);
    PresenterAlertSettings shown;
    shown.track_end_warning_seconds = 600;  // the row's largest value
    shown.dead_air_seconds = 0;
    shown.dead_air_level_db = -40;
    EXPECT_EQ(rows->values(), shown);
    EXPECT_FALSE(rows->is_modified());

    rows->dead_air_seconds_ctrl->SetValue(12);
    EXPECT_TRUE(rows->is_modified());
    // is_modified compares with the baseline, so returning to the loaded 0 clears it.
    rows->dead_air_seconds_ctrl->SetValue(0);
    EXPECT_FALSE(rows->is_modified()) << "back to the baseline";

    rows->track_end_seconds_ctrl->SetValue(0);
    // Storing writes the values and makes them the new baseline.
    rows->store(config);
    EXPECT_FALSE(rows->is_modified());
    // Reading the same ConfigManager back shows what store wrote, including the user's 0 for the
    // track-end row.
    const PresenterAlertSettings stored = PresenterAlertSettings::load(config);
    EXPECT_EQ(stored.track_end_warning_seconds, 0);
    EXPECT_EQ(stored.dead_air_seconds, 0);
    EXPECT_EQ(stored.dead_air_level_db, -40);
}

}  // namespace
}  // namespace tarvio::test
