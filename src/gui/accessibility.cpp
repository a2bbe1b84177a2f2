/*
 * Three naming helpers over the platform accessibility functions, each doing nothing for a null
 * window.
 */
#include "gui/accessibility.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace tarvio {

void name_from_label(wxWindow* control, wxWindow* label) {
    if (control == nullptr || label == nullptr) {
        return;
    }
    // The name comes from the label's cleaned text, then the relation ties control and label
    // together.
    set_accessible_name(control, accessible_name_from_label(label->GetLabel()));
    set_accessible_labelled_by(control, label);
}

void set_outer_accessible_name(wxWindow* window, const wxString& name) {
    if (window == nullptr) {
        return;
    }
#ifdef __WXGTK__
    // On GTK the window handle is the outer widget, so its ATK object is named directly; a null
    // handle is skipped.
    if (auto* widget = static_cast<GtkWidget*>(window->GetHandle())) {
        atk_object_set_name(gtk_widget_get_accessible(widget), name.utf8_str());
    }
#else
    set_accessible_name(window, name);
#endif
}

void set_accessible(wxWindow* window, const wxString& name, const wxString& description) {
    if (window == nullptr) {
        return;
    }
    // The wx name gets the same text, so the window can be found by it.
    window->SetName(name);
    set_accessible_name(window, name);
    if (!description.empty()) {
        set_accessible_description(window, description);
    }
}

}  // namespace tarvio
