/*
 * Shows the plug-in page's two extra questions as modal wxWidgets dialogs and turns the answers
 * into plain values, a UTF-8 directory path or a list index, with nothing returned when the user
 * cancels.
 */
#include "gui/effects/plugin_page_prompts.h"

#include <wx/arrstr.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>

#include "gui/wx_text.h"

namespace tarvio {

std::optional<std::string> PluginPagePrompts::choose_existing_directory(wxWindow* parent,
                                                                        const std::string& title) {
    wxDirDialog dialog(parent, wx_text(title), wxString(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return utf8(dialog.GetPath());
}

std::optional<std::size_t> PluginPagePrompts::choose_one(wxWindow* parent, const std::string& text,
                                                         const std::string& title,
                                                         const std::vector<std::string>& choices) {
    wxArrayString entries;
    for (const std::string& choice : choices)
        entries.Add(wx_text(choice));
    wxSingleChoiceDialog dialog(parent, wx_text(text), wx_text(title), entries);
    // A negative selection, such as wxNOT_FOUND from an empty list, is treated like Cancel, so the
    // cast below only ever sees indexes from 0 up.
    if (dialog.ShowModal() != wxID_OK || dialog.GetSelection() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(dialog.GetSelection());
}

}  // namespace tarvio
