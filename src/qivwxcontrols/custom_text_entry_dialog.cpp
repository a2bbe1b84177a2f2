/*
 * Lays the dialog out top to bottom: the message, then the text field stretched to the full width,
 * then a right-aligned row with OK before Cancel. It then fits to its contents, centres itself and
 * gives the field the focus.
 */
#include "qivwxcontrols/custom_text_entry_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/translation.h>

#include "qivwxcontrols/accessible_naming.h"

namespace tarvio {

CustomTextEntryDialog::CustomTextEntryDialog(wxWindow* parent, const wxString& message,
                                             const wxString& caption, const wxString& default_value,
                                             const wxString& ok_label, const wxString& cancel_label)
    : wxDialog(parent, wxID_ANY, caption) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* message_text = new wxStaticText(this, wxID_ANY, message);
    sizer->Add(message_text, 0, wxALL, 10);

    text_ctrl = new wxTextCtrl(this, wxID_ANY, default_value);
    sizer->Add(text_ctrl, 0, wxEXPAND | wxALL, 10);
    // The name drops mnemonics and a trailing colon from the message, and the labelled-by link
    // lets a platform with relations tie the field to the static text.
    set_accessible_name(text_ctrl, accessible_name_from_label(message));
    set_accessible_labelled_by(text_ctrl, message_text);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // With the standard wxID_OK and wxID_CANCEL ids, wxDialog ends the modal loop with those codes
    // without any handlers.
    auto* ok = new wxButton(this, wxID_OK, ok_label.empty() ? wxGetTranslation("&OK") : ok_label);
    auto* cancel = new wxButton(this, wxID_CANCEL,
                                cancel_label.empty() ? wxGetTranslation("&Cancel") : cancel_label);
    buttons->Add(ok, 0, wxRIGHT, 5);
    buttons->Add(cancel, 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    // Makes OK the default button, the one that Enter activates in the dialog.
    ok->SetDefault();

    SetSizerAndFit(sizer);
    Centre();
    text_ctrl->SetFocus();
}

}  // namespace tarvio
