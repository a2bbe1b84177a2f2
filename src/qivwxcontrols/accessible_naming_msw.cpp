// Accessible naming on Windows: a NamedAccessible answers the screen
// reader's name and description queries. Without accessibility support in
// the toolkit build the window name and label are the best there is.
#include "qivwxcontrols/accessible_naming.h"

#ifdef __WXMSW__

#include <wx/window.h>

#include "qivwxcontrols/named_accessible.h"

namespace tarvio {

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (window == nullptr) {
        return;
    }
    window->SetName(name);
#if wxUSE_ACCESSIBILITY
    named_accessible_of(window)->set_name(name);
#endif
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    if (window == nullptr) {
        return;
    }
#if wxUSE_ACCESSIBILITY
    named_accessible_of(window)->set_description(description);
#else
    window->SetHelpText(description);
#endif
}

void set_accessible_labelled_by(wxWindow* window, wxWindow* label) {
    // MSAA has no relations; screen readers take the label from the static
    // text before the control. A window without a name of its own gets the
    // label's text as its name.
    if (window == nullptr || label == nullptr || !get_accessible_name(window).empty()) {
        return;
    }
    set_accessible_name(window, accessible_name_from_label(label->GetLabel()));
}

wxString get_accessible_name(wxWindow* window) {
    if (window == nullptr) {
        return {};
    }
#if wxUSE_ACCESSIBILITY
    if (auto* named = dynamic_cast<NamedAccessible*>(window->GetAccessible())) {
        return named->name();
    }
    return {};
#else
    return window->GetName();
#endif
}

}  // namespace tarvio

#endif  // __WXMSW__
