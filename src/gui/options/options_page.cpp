/*
 * Gives every settings page the same layout and change tracking. Each add_* helper places a label
 * and its control in a two-column grid, names the control for screen readers after that label,
 * binds the control's change events to changed(), and registers a reader that turns the current
 * value into text. values() runs those readers in the order they were registered, so
 * take_baseline() and differs_from_baseline() compare two snapshots entry by entry. A full-width
 * item closes the current grid, so the next labelled control starts a new grid below it.
 */
#include "gui/options/options_page.h"

#include <utility>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/accessibility.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/accessible_spin_ctrl.h"

namespace tarvio {

OptionsPage::OptionsPage(wxWindow* parent, std::string key, std::function<void()> on_change)
    : wxPanel(parent, wxID_ANY), key_(std::move(key)), on_change_(std::move(on_change)) {
    // The column holds every grid and full-width item from top to bottom; rows_ stays null until a
    // labelled control needs a grid.
    column_ = new wxBoxSizer(wxVERTICAL);
    SetSizer(column_);
}

// The result follows registration order, so a baseline and a later snapshot line up index by index
// only because readers are never removed.
std::vector<wxString> OptionsPage::values() const {
    std::vector<wxString> result;
    result.reserve(readers_.size());
    for (const auto& read : readers_)
        result.push_back(read());
    return result;
}

wxFlexGridSizer* OptionsPage::new_rows() {
    // Two columns with 5-pixel gaps; only column 1, the controls, grows with the page, while
    // labels keep their natural width.
    rows_ = new wxFlexGridSizer(2, 5, 5);
    rows_->AddGrowableCol(1, 1);
    column_->Add(rows_, 0, wxEXPAND | wxALL, 5);
    return rows_;
}

wxStaticText* OptionsPage::add_label(const std::string& label) {
    // Creates the grid lazily, both for the page's first row and for the first row after an
    // add_wide item.
    if (!rows_)
        new_rows();
    auto* text = new wxStaticText(this, wxID_ANY, wx_text(label + ":"));
    rows_->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    return text;
}

wxChoice* OptionsPage::add_choice(const std::string& label,
                                  const std::vector<OptionChoice>& choices,
                                  std::optional<int> selection) {
    wxStaticText* text = add_label(label);
    auto* choice = new wxChoice(this, wxID_ANY);
    for (const auto& entry : choices)
        choice->Append(wx_text(entry.label));
    if (selection)
        choice->SetSelection(*selection);
    rows_->Add(choice, 1, wxEXPAND);
    name_from_label(choice, text);
    choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { changed(); });
    // Tracks the selection index as text: the third entry reads "2", and no selection reads "-1".
    track([choice] { return wxString::Format("%d", choice->GetSelection()); });
    return choice;
}

wxSpinCtrl* OptionsPage::add_spin(const std::string& label, int low, int high, int value) {
    wxStaticText* text = add_label(label);
    // The starting value goes through clamp_option with the same bounds as the control.
    auto* spin = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxSP_ARROW_KEYS, low, high, clamp_option(value, low, high));
    rows_->Add(spin, 1, wxEXPAND);
    name_from_label(spin, text);
    spin->Bind(wxEVT_SPINCTRL, [this](wxSpinEvent&) { changed(); });
    // Typing in the field is caught too, so an edit counts as a change even before the control
    // reports a spin event.
    spin->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
    track([spin] { return wxString::Format("%d", spin->GetValue()); });
    return spin;
}

wxTextCtrl* OptionsPage::add_text(const std::string& label, const std::string& value, long style) {
    wxStaticText* text = add_label(label);
    auto* field =
        new wxTextCtrl(this, wxID_ANY, wx_text(value), wxDefaultPosition, wxDefaultSize, style);
    // Caps the typed length at MAX_OPTION_TEXT characters.
    field->SetMaxLength(MAX_OPTION_TEXT);
    rows_->Add(field, 1, wxEXPAND);
    name_from_label(field, text);
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
    track([field] { return field->GetValue(); });
    return field;
}

wxCheckBox* OptionsPage::add_check(const std::string& label, bool value) {
    if (!rows_)
        new_rows();
    auto* box = new wxCheckBox(this, wxID_ANY, wx_text(label));
    box->SetValue(value);
    // A check box carries its own label, so an empty spacer fills the label column and keeps the
    // two-column order of the grid.
    rows_->AddSpacer(0);
    rows_->Add(box, 1, wxEXPAND);
    set_accessible(box, accessible_name_from_label(wx_text(label)));
    box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { changed(); });
    track([box] { return box->GetValue() ? wxString("1") : wxString("0"); });
    return box;
}

AccessibleSpinCtrl* OptionsPage::add_real_spin(const std::string& label, double value, double low,
                                               double high, double step) {
    if (!rows_)
        new_rows();
    auto* spin = new AccessibleSpinCtrl(this, wx_text(label + ":"), value, low, high, step);
    // The label joins the label column; the field and its button stay together.
    spin->Detach(spin->label);
    rows_->Add(spin->label, 0, wxALIGN_CENTER_VERTICAL);
    rows_->Add(spin, 1, wxEXPAND);
    spin->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { changed(); });
    // Six decimals: 0.5 reads "0.500000", so any difference smaller than that does not count as a
    // change.
    track([spin] { return wxString::Format("%.6f", spin->GetValue()); });
    return spin;
}

void OptionsPage::track(std::function<wxString()> read) {
    readers_.push_back(std::move(read));
}

void OptionsPage::add_beside(wxWindow* window) {
    if (!rows_)
        new_rows();
    // The empty spacer takes the label cell so that the window lands in the control column.
    rows_->AddSpacer(0);
    rows_->Add(window, 0, wxALIGN_LEFT);
}

void OptionsPage::add_wide(wxWindow* window, int flags) {
    column_->Add(window, 0, wxEXPAND | wxLEFT | wxRIGHT | flags, 5);
    // Without this reset, the next labelled control would join the grid above this item instead of
    // starting a new one below it.
    rows_ = nullptr;
}

void OptionsPage::add_wide(wxSizer* sizer, int flags) {
    column_->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | flags, 5);
    rows_ = nullptr;
}

void OptionsPage::changed() {
    // Pages built without on_change still track values; only the notification is skipped.
    if (on_change_)
        on_change_();
}

std::string OptionsPage::chosen(const wxChoice* choice, const std::vector<OptionChoice>& choices,
                                const std::string& kept) {
    const int index = choice->GetSelection();
    // A selection of -1 (nothing chosen), or an index past the list, returns `kept`, so the
    // setting keeps its earlier value.
    if (index < 0 || index >= static_cast<int>(choices.size()))
        return kept;
    return choices[static_cast<std::size_t>(index)].value;
}

}  // namespace tarvio
