/*
 * Returns the first widget that the predicate accepts, checking the given widget itself before
 * going depth-first through its children.
 */
#include "qivwxcontrols/gtk_widget_search.h"

#ifdef __WXGTK__

namespace tarvio {

GtkWidget* find_gtk_widget(GtkWidget* widget, gboolean (*matches)(GtkWidget*)) {
    if (widget == nullptr || matches(widget)) {
        return widget;
    }
    if (!GTK_IS_CONTAINER(widget)) {
        return nullptr;
    }
    // The returned list belongs to the caller; the loop stops at the first match, and the list is
    // freed after it.
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* it = children; it != nullptr && found == nullptr; it = it->next) {
        found = find_gtk_widget(GTK_WIDGET(it->data), matches);
    }
    g_list_free(children);
    return found;
}

}  // namespace tarvio

#endif  // __WXGTK__
