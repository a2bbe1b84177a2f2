// Depth-first search through a GTK widget and the children of its
// containers, for the controls that reach inside the widgets wx builds (the
// scale inside a slider's box, the label inside a static text, the first
// focusable widget of a control).
//
// Threads: user-interface thread only.
#pragma once

#ifdef __WXGTK__

#include <gtk/gtk.h>

namespace tarvio {

/// `widget` itself when `matches` says so, else the first matching
/// descendant in child order; null when none matches or `widget` is null.
GtkWidget* find_gtk_widget(GtkWidget* widget, gboolean (*matches)(GtkWidget*));

}  // namespace tarvio

#endif  // __WXGTK__
