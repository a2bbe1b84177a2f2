// Label accelerators on GTK: the target's outer widget becomes the label's
// mnemonic widget, and its activation gives the focus to the target as wx
// does (for a list box that is the tree view inside its scrolled window,
// which GTK's own activation would miss).
#include "qivwxcontrols/label_mnemonic.h"

#ifdef __WXGTK__

#include <gtk/gtk.h>
#include <wx/stattext.h>

#include "qivwxcontrols/gtk_widget_search.h"

namespace tarvio {

namespace {

GtkWidget* find_label(GtkWidget* widget) {
    return find_gtk_widget(widget, [](GtkWidget* w) -> gboolean { return GTK_IS_LABEL(w); });
}

// The signal lives as long as the target's widget, which wx destroys with
// the target window.
gboolean focus_target(GtkWidget* /*widget*/, gboolean /*group_cycling*/, gpointer target) {
    auto* window = static_cast<wxWindow*>(target);
    if (!window->IsEnabled() || !window->IsShownOnScreen()) {
        return FALSE;
    }
    window->SetFocus();
    return TRUE;
}

}  // namespace

void set_label_mnemonic_target(wxStaticText* label, wxWindow* target) {
    if (label == nullptr || target == nullptr) {
        return;
    }
    GtkWidget* gtk_label = find_label(static_cast<GtkWidget*>(label->GetHandle()));
    auto* outer = static_cast<GtkWidget*>(target->GetHandle());
    if (gtk_label == nullptr || outer == nullptr) {
        return;
    }
    gtk_label_set_mnemonic_widget(GTK_LABEL(gtk_label), outer);
    g_signal_connect(outer, "mnemonic-activate", G_CALLBACK(focus_target), target);
}

}  // namespace tarvio

#endif  // __WXGTK__
