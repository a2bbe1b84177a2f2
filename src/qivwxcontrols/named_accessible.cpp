/*
 * Answers a screen reader's name and description queries for the window itself from stored texts.
 * For child elements, or while a text is empty, the platform's own answer is used.
 * named_accessible_of attaches at most one such object per window.
 */
#include "qivwxcontrols/named_accessible.h"

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY

#include <wx/window.h>

namespace tarvio {

wxAccStatus NamedAccessible::GetName(int child_id, wxString* name) {
    if (child_id != wxACC_SELF || _name.empty()) {
        return wxACC_NOT_IMPLEMENTED;
    }
    *name = _name;
    return wxACC_OK;
}

wxAccStatus NamedAccessible::GetDescription(int child_id, wxString* description) {
    if (child_id != wxACC_SELF || _description.empty()) {
        return wxACC_NOT_IMPLEMENTED;
    }
    *description = _description;
    return wxACC_OK;
}

NamedAccessible* named_accessible_of(wxWindow* window) {
    // A NamedAccessible or a subclass that is already attached is reused, so a name set earlier
    // keeps its description, and the reverse.
    if (auto* existing = dynamic_cast<NamedAccessible*>(window->GetAccessible())) {
        return existing;
    }
    auto* accessible = new NamedAccessible(window);
    window->SetAccessible(accessible);
    return accessible;
}

}  // namespace tarvio

#endif  // __WXMSW__ && wxUSE_ACCESSIBILITY
