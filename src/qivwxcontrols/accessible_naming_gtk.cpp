// Accessible naming on GTK: ATK objects of the widget that takes the focus.
#include "qivwxcontrols/accessible_naming.h"

#ifdef __WXGTK__

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/window.h>

#include "qivwxcontrols/gtk_widget_search.h"

namespace tarvio {

namespace {

GtkWidget* first_focusable_descendant(GtkWidget* widget) {
    return find_gtk_widget(widget, gtk_widget_get_can_focus);
}

// The widget whose accessible object a screen reader meets when the window
// has the focus: the tree view of a data-view list, the list inside a
// scrolled window, the scale inside a slider's box, the widget itself for
// entries, spin buttons, buttons and combo boxes.
GtkWidget* accessible_widget(wxWindow* window) {
    if (auto* dataview = dynamic_cast<wxDataViewCtrl*>(window)) {
        return dataview->GtkGetTreeView();
    }
    GtkWidget* widget = window->GetConnectWidget();
    if (widget == nullptr) {
        return nullptr;
    }
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child != nullptr && GTK_IS_VIEWPORT(child)) {
            child = gtk_bin_get_child(GTK_BIN(child));
        }
        return child != nullptr ? child : widget;
    }
    if (GTK_IS_COMBO_BOX(widget) || gtk_widget_get_can_focus(widget)) {
        return widget;
    }
    GtkWidget* focusable = first_focusable_descendant(widget);
    return focusable != nullptr ? focusable : widget;
}

AtkObject* accessible_object(wxWindow* window) {
    if (window == nullptr) {
        return nullptr;
    }
    GtkWidget* widget = accessible_widget(window);
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

// An editable combo box takes the focus in its entry, but screen readers
// also read the combo box around it: that one carries the text as well.
AtkObject* enclosing_combo_box(wxWindow* window) {
    GtkWidget* handle = static_cast<GtkWidget*>(window->GetHandle());
    if (handle == nullptr || !GTK_IS_COMBO_BOX(handle) || handle == accessible_widget(window)) {
        return nullptr;
    }
    return gtk_widget_get_accessible(handle);
}

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (AtkObject* accessible = accessible_object(window)) {
        atk_object_set_name(accessible, name.utf8_str());
        if (AtkObject* combo = enclosing_combo_box(window)) {
            atk_object_set_name(combo, name.utf8_str());
        }
    }
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    if (AtkObject* accessible = accessible_object(window)) {
        atk_object_set_description(accessible, description.utf8_str());
        if (AtkObject* combo = enclosing_combo_box(window)) {
            atk_object_set_description(combo, description.utf8_str());
        }
    }
}

void set_accessible_labelled_by(wxWindow* window, wxWindow* label) {
    AtkObject* target = accessible_object(window);
    AtkObject* source = accessible_object(label);
    if (target == nullptr || source == nullptr) {
        return;
    }
    // atk_object_add_relationship adds the pair only once, so repeating the
    // call does no harm.
    atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, source);
    atk_object_add_relationship(source, ATK_RELATION_LABEL_FOR, target);
}

wxString get_accessible_name(wxWindow* window) {
    AtkObject* accessible = accessible_object(window);
    if (accessible == nullptr) {
        return {};
    }
    const char* name = atk_object_get_name(accessible);
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}

}  // namespace tarvio

#endif  // __WXGTK__
