// SleepTimerDialog under Xvfb: what it shows for no timer, a running one
// and a record passed in, the range of its minutes, and how each button
// ends it when shown modally.
#include "gui/dialogs/sleep_timer_dialog.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace tarvio::test {
namespace {

// Gives "(none)" for a null window, so cases with no status label compare as text instead of
// dereferencing a null pointer.
std::string text_of(wxWindow* window) {
    return window ? window->GetLabel().utf8_string() : "(none)";
}

TEST(SleepTimerDialogTest, ShowsTheTimerItIsGiven) {
    const SleepTimerConfig exit_in_45(45, SleepTimerConfig::ACTION_STOP_ALL_AND_EXIT);
    // Action index 1 is stop-all-and-exit, and the unknown "reboot" action falls back to index 0.
    // With a running timer, the minutes field shows the time left, and both cases fit rounding up:
    // 90 s is 1.5 min, shown as 2, and 20 s is a third of a minute, shown as 1.
    const struct {
        const char* name;
        std::optional<SleepTimerConfig> current;
        std::optional<double> remaining;
        int minutes;
        int action;
        std::string status;
    } cases[] = {
        {"first use", std::nullopt, std::nullopt, 30, 0, "(none)"},
        {"record without a running timer", exit_in_45, std::nullopt, 45, 1, "(none)"},
        {"unknown action", SleepTimerConfig(7, "reboot"), std::nullopt, 7, 0, "(none)"},
        {"90 s left", exit_in_45, 90.0, 2, 1, "A sleep timer is running. Remaining time: 2 min"},
        {"20 s left", exit_in_45, 20.0, 1, 1, "A sleep timer is running. Remaining time: 1 min"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepTimerDialog dialog(nullptr, c.current, c.remaining);
        EXPECT_EQ(dialog.GetTitle(), "Sleep Timer");
        EXPECT_EQ(dialog.minutes_spin->GetValue(), c.minutes);
        EXPECT_EQ(dialog.action_choice->GetSelection(), c.action);
        EXPECT_EQ(text_of(dialog.status_text), c.status);
        // The Cancel Timer button exists only when a remaining time is passed in.
        EXPECT_EQ(dialog.cancel_timer_button != nullptr, c.remaining.has_value());
        EXPECT_EQ(dialog.GetDefaultItem(), dialog.ok_button);
        // The minimum size equals the laid-out size, so the dialog cannot be shrunk below it.
        EXPECT_EQ(dialog.GetMinSize(), dialog.GetSize());
    }
}

// Values outside 1 to 1440 go to the nearer end: 0 and -5 become 1, and 1441 and 99999 become
// 1440, which is one day in minutes.
TEST(SleepTimerDialogTest, MinutesStayBetweenOneAnd1440) {
    SleepTimerDialog dialog(nullptr, std::nullopt, std::nullopt);
    const struct {
        int typed;
        int kept;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {1440, 1440}, {1441, 1440}, {99999, 1440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dialog.minutes_spin->SetValue(c.typed);
        // The range is checked through GetTimerConfig, the value a caller reads after the dialog
        // closes.
        EXPECT_EQ(dialog.GetTimerConfig().minutes(), c.kept);
    }
}

TEST(SleepTimerDialogTest, EachButtonEndsTheDialogItsWay) {
    const struct {
        const char* name;
        // A pointer to member lets one table pick which button to click on each freshly built
        // dialog.
        wxButton* SleepTimerDialog::*button;
        int result;
        bool cancelled;
    } cases[] = {
        {"OK", &SleepTimerDialog::ok_button, wxID_OK, false},
        {"Cancel", &SleepTimerDialog::cancel_button, wxID_CANCEL, false},
        {"Cancel Timer", &SleepTimerDialog::cancel_timer_button, wxID_CANCEL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SleepTimerDialog dialog(nullptr, SleepTimerConfig(10, SleepTimerConfig::ACTION_STOP_ALL),
                                300.0);
        dialog.minutes_spin->SetValue(12);
        // Selection 2 is the shutdown action, as the expected config at the end shows.
        dialog.action_choice->SetSelection(2);
        wxButton* button = dialog.*(c.button);
        // CallAfter queues the click so it runs inside ShowModal's event loop; a click sent before
        // ShowModal would have no modal loop to end.
        dialog.CallAfter([button] {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->ProcessWindowEvent(click);
        });
        EXPECT_EQ(dialog.ShowModal(), c.result);
        // Only Cancel Timer marks the timer cancelled, although it returns wxID_CANCEL just like
        // Cancel.
        EXPECT_EQ(dialog.WasTimerCancelled(), c.cancelled);
        // Whichever button ends the dialog, the config reflects the edited controls: 12 minutes
        // and shutdown.
        EXPECT_EQ(dialog.GetTimerConfig(), SleepTimerConfig(12, SleepTimerConfig::ACTION_SHUTDOWN));
    }
}

}  // namespace
}  // namespace tarvio::test
