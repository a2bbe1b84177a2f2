// Platform-independent part of the accessible naming functions; the
// per-platform parts are in accessible_naming_<platform>.cpp.
#include "qivwxcontrols/accessible_naming.h"

#include <wx/control.h>

namespace tarvio {

wxString accessible_name_from_label(const wxString& label) {
    wxString name = wxControl::RemoveMnemonics(label);
    name.Trim(true).Trim(false);
    if (name.EndsWith(":")) {
        name.RemoveLast();
        name.Trim(true);
    }
    return name;
}

}  // namespace tarvio
