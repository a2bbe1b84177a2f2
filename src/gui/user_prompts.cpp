/*
 * Shows each question as a modal dialog that lives only on the stack for one call. The program's
 * UTF-8 texts become wxString on the way in, and answers go back to UTF-8 on the way out. Cancel
 * or closing the dialog comes back as an empty optional. message_box turns dialog ids into the
 * button constants that wxMessageBox returns. popup_menu keeps a registry scope open for as long
 * as the menu is shown.
 */
#include "gui/user_prompts.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include "audio/sources/input_device_info.h"
#include "gui/dialogs/sound_card_input_dialog.h"
#include "gui/modal_dialog_registry.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/custom_text_entry_dialog.h"
#include "utils/i18n.h"

namespace tarvio {

std::optional<std::string> UserPrompts::choose_existing_file(wxWindow* parent,
                                                             const std::string& title,
                                                             const std::string& wildcard) {
    // Default directory and file name are left empty. wxFD_FILE_MUST_EXIST makes the dialog itself
    // refuse a path that does not exist.
    wxFileDialog dialog(parent, wxString::FromUTF8(title), wxString(), wxString(),
                        wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Any result other than OK, including closing the window, gives nothing.
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetPath().utf8_string();
}

std::optional<std::string> UserPrompts::choose_file_to_save(wxWindow* parent,
                                                            const std::string& title,
                                                            const std::string& wildcard) {
    // With wxFD_OVERWRITE_PROMPT the dialog itself asks before an existing file is accepted, so
    // callers need not ask again.
    wxFileDialog dialog(parent, wxString::FromUTF8(title), wxString(), wxString(),
                        wxString::FromUTF8(wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetPath().utf8_string();
}

std::optional<std::string> UserPrompts::choose_directory(wxWindow* parent, const std::string& title,
                                                         const std::string& initial) {
    wxDirDialog dialog(parent, wxString::FromUTF8(title), wxString::FromUTF8(initial));
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetPath().utf8_string();
}

std::optional<std::string> UserPrompts::enter_text(wxWindow* parent, const std::string& prompt,
                                                   const std::string& title,
                                                   const std::string& initial) {
    CustomTextEntryDialog dialog(parent, wxString::FromUTF8(prompt), wxString::FromUTF8(title),
                                 wxString::FromUTF8(initial));
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // The text comes back exactly as typed. An empty field confirmed with OK gives an empty
    // string, not nothing.
    return dialog.GetValue().utf8_string();
}

std::optional<InputDeviceInfo> UserPrompts::choose_input_device(wxWindow* parent) {
    SoundCardInputDialog dialog(parent);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // The selection is read while the dialog still exists; the dialog is destroyed when this
    // returns.
    return dialog.GetSelectedDevice();
}

int UserPrompts::message_box(wxWindow* parent, const std::string& text, const std::string& title,
                             long style) {
    // As wxMessageBox, with the Yes and No labels in the interface's
    // language.
    wxMessageDialog dialog(parent, wxString::FromUTF8(text), wxString::FromUTF8(title),
                           style & ~wxCENTRE);
    // Only Yes/No boxes get translated labels; other buttons keep the labels wx gives them.
    if (style & wxYES_NO)
        dialog.SetYesNoLabels(wx_text(_("&Yes")), wx_text(_("&No")));
    // ShowModal answers with wxID_* ids, but callers compare against wxYES, wxNO, wxCANCEL and
    // wxOK. For example, pressing No gives wxID_NO, which becomes wxNO. Any other id, wxID_OK
    // among them, becomes wxOK.
    switch (dialog.ShowModal()) {
        case wxID_YES:
            return wxYES;
        case wxID_NO:
            return wxNO;
        case wxID_CANCEL:
            return wxCANCEL;
        case wxID_HELP:
            return wxHELP;
        default:
            return wxOK;
    }
}

void UserPrompts::popup_menu(wxWindow* window, wxMenu& menu) {
    // A termination signal closes the menu before the window.
    ModalDialogRegistry::PopupMenuScope open(menu);
    // PopupMenu blocks until an item is chosen or the menu is dismissed. The scope object above
    // stays alive for exactly that time.
    window->PopupMenu(&menu);
}

}  // namespace tarvio
