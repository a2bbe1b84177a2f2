// CustomTextEntryDialog: a one-line text entry dialog whose OK and Cancel
// buttons take their labels from the caller. The caller shows it modally;
// OK and Cancel end it with wxID_OK and wxID_CANCEL. The text field has the
// focus when the dialog opens and carries the message as its accessible
// name.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace tarvio {

class CustomTextEntryDialog : public wxDialog {
  public:
    /// Empty `ok_label` and `cancel_label` mean "&OK" and "&Cancel".
    CustomTextEntryDialog(wxWindow* parent, const wxString& message, const wxString& caption,
                          const wxString& default_value = wxString(),
                          const wxString& ok_label = wxString(),
                          const wxString& cancel_label = wxString());

    /// The text as typed (also after Cancel).
    wxString GetValue() const { return text_ctrl->GetValue(); }

    wxTextCtrl* text_ctrl = nullptr;
};

}  // namespace tarvio
