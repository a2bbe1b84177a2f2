// Status bar accessibility on GTK: the drawn status bar's widget gets the
// ATK role "status bar"; its field labels are drawn fully transparent.
#include "gui/status_bar_accessibility.h"

#ifdef __WXGTK__

#include <atk/atk.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#include "utils/i18n.h"

namespace tarvio::status_bar_accessibility {

bool needs_field_texts() {
    return true;
}

void expose_as_status_bar(wxWindow* bar) {
    GtkWidget* widget = bar != nullptr ? bar->GetHandle() : nullptr;
    if (widget == nullptr)
        return;
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    if (accessible == nullptr)
        return;
    atk_object_set_role(accessible, ATK_ROLE_STATUSBAR);
    atk_object_set_name(accessible, _("Status bar").c_str());
}

void hide_from_sight(wxWindow* label) {
    GtkWidget* widget = label != nullptr ? label->GetHandle() : nullptr;
    if (widget != nullptr)
        gtk_widget_set_opacity(widget, 0.0);
}

}  // namespace tarvio::status_bar_accessibility

#endif
