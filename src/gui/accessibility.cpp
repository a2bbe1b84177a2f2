#include "gui/accessibility.h"

#include <wx/window.h>

namespace tarvio {

void name_from_label(wxWindow* control, wxWindow* label) {
    if (control == nullptr || label == nullptr) {
        return;
    }
    set_accessible_name(control, accessible_name_from_label(label->GetLabel()));
    set_accessible_labelled_by(control, label);
}

void set_accessible(wxWindow* window, const wxString& name, const wxString& description) {
    if (window == nullptr) {
        return;
    }
    window->SetName(name);
    set_accessible_name(window, name);
    if (!description.empty()) {
        set_accessible_description(window, description);
    }
}

}  // namespace tarvio
