// AccessibleSpinCtrl: stepping with the arrow keys inside the range, the
// spin button and the text field kept in step, the value read back, and the
// events that reach handlers bound through Bind. CustomTextEntryDialog: its
// buttons and the text given back after Cancel.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/spinctrl.h>

#include "qivwxcontrols/accessible_spin_ctrl.h"
#include "qivwxcontrols/custom_text_entry_dialog.h"
#include "support/wx_test_environment.h"

namespace tarvio {
namespace {

// The constructor gets a start value of 2.0, range 0.5–10.0 and step 0.1. The spin button works in
// tenths, so these become 20, 5 and 100. The control is itself a sizer, so it is set directly as
// the frame's sizer.
class AccessibleSpinCtrlTest : public testing::Test {
  protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "spin test");
        spin = new AccessibleSpinCtrl(frame, "Crossfade Duration (seconds):", 2.0, 0.5, 10.0, 0.1);
        frame->SetSizer(spin);
    }
    void TearDown() override {
        frame->Destroy();
        test::flush_events();
    }
    void press(int key_code) {
        // The key-down goes straight to the text field's handler, as if the key were pressed while
        // the field had focus.
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key_code;
        event.SetEventObject(spin->text_ctrl);
        spin->text_ctrl->GetEventHandler()->ProcessEvent(event);
    }
    wxString text() const { return spin->text_ctrl->GetValue(); }

    wxFrame* frame = nullptr;
    AccessibleSpinCtrl* spin = nullptr;
};

TEST_F(AccessibleSpinCtrlTest, ShowsTheValueWithOneDecimalAndMatchingSpinPosition) {
    EXPECT_EQ(text(), "2.0");
    EXPECT_EQ(spin->spin_btn->GetValue(), 20);
    EXPECT_EQ(spin->spin_btn->GetMin(), 5);
    EXPECT_EQ(spin->spin_btn->GetMax(), 100);
    // The spin button takes no keyboard focus, so Tab reaches only the text field. The field's
    // arrow keys do the stepping.
    EXPECT_FALSE(spin->spin_btn->AcceptsFocusFromKeyboard());
    EXPECT_DOUBLE_EQ(spin->GetValue(), 2.0);
}

TEST_F(AccessibleSpinCtrlTest, ArrowKeysStepInsideTheRange) {
    const struct {
        const char* start;
        int key;
        const char* expected;
    } cases[] = {
        {"2.0", WXK_UP, "2.1"},          {"2.0", WXK_DOWN, "1.9"}, {"0.5", WXK_DOWN, "0.5"},
        {"10.0", WXK_UP, "10.0"},        {"9.95", WXK_UP, "10.0"}, {"25", WXK_DOWN, "10.0"},
        {"abc", WXK_UP, "abc"},          {"", WXK_DOWN, ""},       {"3,5", WXK_UP, "3.6"},
        {"0.7", WXK_NUMPAD_DOWN, "0.6"},
    };
    for (const auto& c : cases) {
        spin->text_ctrl->ChangeValue(c.start);
        press(c.key);
        EXPECT_EQ(text(), c.expected) << c.start;
    }
    spin->text_ctrl->ChangeValue("4.0");
    press(WXK_UP);
    // After a key step the spin button follows the new value in tenths: 4.1 gives 41.
    EXPECT_EQ(spin->spin_btn->GetValue(), 41);
}

TEST_F(AccessibleSpinCtrlTest, TextThatIsNotANumberReadsAsTwo) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"", 2.0},      {"abc", 2.0}, {"nan", 2.0}, {"7.5", 7.5},
                 {" 3.2 ", 3.2}, {"42", 42.0}};  // typed outside the range: kept as typed
    for (const auto& c : cases) {
        spin->text_ctrl->ChangeValue(c.text);
        EXPECT_DOUBLE_EQ(spin->GetValue(), c.value) << c.text;
    }
}

TEST_F(AccessibleSpinCtrlTest, TypingMovesTheSpinButtonAndSpinningWritesTheText) {
    // SetValue raises a text event, while ChangeValue does not. The spin button follows only text
    // that parses, so "oops" leaves it at 73.
    spin->text_ctrl->SetValue("7.3");  // raises the text event
    EXPECT_EQ(spin->spin_btn->GetValue(), 73);
    spin->text_ctrl->SetValue("oops");
    EXPECT_EQ(spin->spin_btn->GetValue(), 73);

    spin->spin_btn->SetValue(55);
    wxSpinEvent spun(wxEVT_SPIN, spin->spin_btn->GetId());
    spun.SetPosition(55);
    spun.SetEventObject(spin->spin_btn);
    // A spin event at position 55 writes 55 tenths, shown as "5.5", into the field.
    spin->spin_btn->GetEventHandler()->ProcessEvent(spun);
    EXPECT_EQ(text(), "5.5");
}

TEST_F(AccessibleSpinCtrlTest, BoundHandlerHearsTextSpinAndKeySteps) {
    std::vector<wxString> heard;
    // The handler gets the spin event with its type still wxEVT_SPIN, which is what the "spin"
    // entry marks.
    spin->Bind(wxEVT_SPINCTRLDOUBLE, [&](wxCommandEvent& event) {
        heard.push_back(event.GetEventType() == wxEVT_SPIN ? "spin" : spin->text_ctrl->GetValue());
    });
    // One key step yields two events: the field's own text change and an extra event sent for the
    // step.
    press(WXK_UP);
    // The field's own change and the extra event of the key step.
    EXPECT_EQ(heard, (std::vector<wxString>{"2.1", "2.1"}));
    EXPECT_EQ(spin->spin_btn->GetValue(), 21);

    heard.clear();
    // This spin event has no event object set, yet it still reaches the bound handler and still
    // updates the text.
    wxSpinEvent spun(wxEVT_SPIN, spin->spin_btn->GetId());
    spun.SetPosition(30);
    spin->spin_btn->GetEventHandler()->ProcessEvent(spun);
    EXPECT_EQ(heard, (std::vector<wxString>{"spin"}));
    EXPECT_EQ(text(), "3.0");

    // The control's own handlers still run after the bound one.
    spin->text_ctrl->SetValue("6.0");
    EXPECT_EQ(spin->spin_btn->GetValue(), 60);
}

TEST(CustomTextEntryDialog, CancelKeepsTheTypedTextAndCallerLabels) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "dialog parent");
    // The last two arguments replace the OK and Cancel labels, and OK stays the default button.
    CustomTextEntryDialog dialog(frame, "Deck name:", "Rename", "Deck 1", "&Rename", "&Keep");
    EXPECT_EQ(dialog.GetTitle(), "Rename");
    EXPECT_EQ(dialog.GetValue(), "Deck 1");
    auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
    auto* cancel = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_CANCEL));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->GetLabel(), "&Rename");
    EXPECT_EQ(cancel->GetLabel(), "&Keep");
    EXPECT_EQ(dialog.GetDefaultItem(), ok);

    wxString callers_value = "unchanged";
    // CallAfter runs once ShowModal's event loop is running. It then types into the field and
    // sends a Cancel click, which ends the modal loop.
    dialog.CallAfter([&dialog, cancel] {
        dialog.text_ctrl->SetValue("typed");
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(click);
    });
    // Cancel ends the dialog without wxID_OK, so the caller's value stays unchanged, although the
    // dialog itself still holds the typed text.
    if (dialog.ShowModal() == wxID_OK) {
        callers_value = dialog.GetValue();
    }
    EXPECT_EQ(callers_value, "unchanged");
    EXPECT_EQ(dialog.GetValue(), "typed");

    // Without the optional arguments the value is empty and the buttons read "&OK" and "&Cancel".
    CustomTextEntryDialog defaults(frame, "Message", "Title");
    EXPECT_EQ(defaults.GetValue(), "");
    EXPECT_EQ(dynamic_cast<wxButton*>(defaults.FindWindow(wxID_OK))->GetLabel(), "&OK");
    EXPECT_EQ(dynamic_cast<wxButton*>(defaults.FindWindow(wxID_CANCEL))->GetLabel(), "&Cancel");
    frame->Destroy();
}

}  // namespace
}  // namespace tarvio
