/*
 * Builds the sleep timer dialog from the running timer, if any, and turns its controls back into a
 * SleepTimerConfig. The action choice's index selects both the shown text from action_texts and
 * the stored action from kActions. A given remaining time overrides the configured minutes and
 * adds a status line and a Cancel Timer button. That button sets a flag and closes the dialog like
 * Cancel, so the caller can tell the two apart.
 */
#include "gui/dialogs/sleep_timer_dialog.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "gui/accessibility.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// Same order as action_texts(), since one choice index picks from both.
const std::array<const char*, 3> kActions = {SleepTimerConfig::ACTION_STOP_ALL,
                                             SleepTimerConfig::ACTION_STOP_ALL_AND_EXIT,
                                             SleepTimerConfig::ACTION_SHUTDOWN};

std::array<std::string, 3> action_texts() {
    // Built on each call, so the texts are in the current language.
    return {_("Stop playback on all active decks"), _("Stop playback and exit Tarvio"),
            _("Stop playback and shut down the computer")};
}

}  // namespace

SleepTimerDialog::SleepTimerDialog(wxWindow* parent, const std::optional<SleepTimerConfig>& current,
                                   std::optional<double> remaining_seconds)
    : wxDialog(parent, wxID_ANY, wx_text(_("Sleep Timer")), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    build(current, remaining_seconds);
    CentreOnParent();
}

int SleepTimerDialog::remaining_minutes(double seconds) {
    // 30 s gives 0.5, which lround makes 1; 89 s gives 1.48 and so 1; 10 s gives 0, which is
    // raised to 1.
    return std::max(1, static_cast<int>(std::lround(seconds / 60.0)));
}

void SleepTimerDialog::build(const std::optional<SleepTimerConfig>& current,
                             std::optional<double> remaining_seconds) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    int minutes = current ? current->minutes() : kDefaultMinutes;
    if (remaining_seconds) {
        // A running timer's time left replaces its configured minutes: 600 s opens at 10.
        minutes = remaining_minutes(*remaining_seconds);
        status_text = new wxStaticText(
            this, wxID_ANY,
            wx_text(fmt::format(
                fmt::runtime(_("A sleep timer is running. Remaining time: {minutes} min")),
                fmt::arg("minutes", minutes))));
        sizer->Add(status_text, 0, wxALL, 10);
    }
    // Clamped after the status line is written, so 90000 s shows 1500 min there while the spin
    // control opens at 1440.
    minutes = std::clamp(minutes, kMinMinutes, kMaxMinutes);

    // Each label is created just before its control, which GTK then names
    // after it as well.
    const std::string minutes_name = _("Time until action (minutes)");
    auto* minutes_row = new wxBoxSizer(wxHORIZONTAL);
    auto* minutes_label = new wxStaticText(this, wxID_ANY, wx_text(minutes_name + ":"));
    minutes_spin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, kMinMinutes, kMaxMinutes, minutes);
    name_from_label(minutes_spin, minutes_label);
    set_accessible(minutes_spin, wx_text(minutes_name));
    minutes_row->Add(minutes_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    minutes_row->Add(minutes_spin, 1, wxEXPAND);
    sizer->Add(minutes_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    const std::string action_name = _("Action after timer expires");
    auto* action_row = new wxBoxSizer(wxHORIZONTAL);
    auto* action_label = new wxStaticText(this, wxID_ANY, wx_text(action_name + ":"));
    action_choice = new wxChoice(this, wxID_ANY);
    for (const auto& text : action_texts())
        action_choice->Append(wx_text(text));
    int selection = 0;
    if (current) {
        const auto found = std::find(kActions.begin(), kActions.end(), current->action());
        // An action not found in kActions leaves the first one, stop all, selected.
        if (found != kActions.end())
            selection = static_cast<int>(found - kActions.begin());
    }
    action_choice->SetSelection(selection);
    name_from_label(action_choice, action_label);
    set_accessible(action_choice, wx_text(action_name));
    action_row->Add(action_label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    action_row->Add(action_choice, 1, wxEXPAND);
    sizer->Add(action_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // Only a running timer can be cancelled from here.
    if (remaining_seconds) {
        const wxString label = wx_text(_("Cancel Timer"));
        cancel_timer_button = new wxButton(this, wxID_ANY, label);
        cancel_timer_button->SetName(label);
        cancel_timer_button->Bind(wxEVT_BUTTON, &SleepTimerDialog::on_cancel_timer, this);
        buttons->Add(cancel_timer_button, 0);
    }
    // Keeps Cancel Timer at the left and pushes OK and Cancel to the right.
    buttons->AddStretchSpacer();
    ok_button = new wxButton(this, wxID_OK, wx_text(_("&OK")));
    ok_button->SetName(wx_text(_("&OK")));
    ok_button->SetDefault();
    cancel_button = new wxButton(this, wxID_CANCEL, wx_text(_("&Cancel")));
    cancel_button->SetName(wx_text(_("&Cancel")));
    buttons->Add(ok_button, 0, wxRIGHT, 5);
    buttons->Add(cancel_button, 0);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);

    SetSizerAndFit(sizer);
    // The fitted size becomes the minimum, so the user cannot shrink the dialog below its
    // controls.
    SetMinSize(GetSize());
    minutes_spin->SetFocus();
}

SleepTimerConfig SleepTimerDialog::GetTimerConfig() const {
    const int selection = action_choice->GetSelection();
    // GetSelection can give wxNOT_FOUND; any index outside kActions falls back to the first
    // action.
    const bool valid = selection >= 0 && selection < static_cast<int>(kActions.size());
    return SleepTimerConfig(minutes_spin->GetValue(),
                            kActions[valid ? static_cast<std::size_t>(selection) : 0]);
}

void SleepTimerDialog::on_cancel_timer(wxCommandEvent& /*event*/) {
    timer_cancelled_ = true;
    // Ends with the same code as the Cancel button; only timer_cancelled_ tells them apart.
    EndModal(wxID_CANCEL);
}

}  // namespace tarvio
