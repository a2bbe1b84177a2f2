/*
 * Gets the X11 window id of a wx window on GTK by realising the widget and forcing its GDK window
 * to be native. It also reports whether the default display is X11. Without X11 support in GDK,
 * both give 0 or false.
 */
#include "gui/plugin_editor/native_x11_window.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/window.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tarvio {

unsigned long native_x11_window(wxWindow& window) {
#ifdef GDK_WINDOWING_X11
    auto* widget = static_cast<GtkWidget*>(window.GetHandle());
    if (widget == nullptr)
        return 0;
    if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget)))
        return 0;
    // Realising creates the widget's GDK window; before that, gtk_widget_get_window has none to
    // return.
    gtk_widget_realize(widget);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr || !gdk_window_ensure_native(gdk_window))
        return 0;
    // The window must exist on the server before another connection (the
    // plug-in's) uses its id.
    gdk_display_sync(gdk_window_get_display(gdk_window));
    return gdk_x11_window_get_xid(gdk_window);
#else
    (void)window;
    return 0;
#endif
}

bool native_x11_windows_available() {
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
#else
    return false;
#endif
}

}  // namespace tarvio
