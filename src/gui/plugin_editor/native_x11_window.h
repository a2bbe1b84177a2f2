// native_x11_window(): the X11 window id of a wx window, for embedding
// another program's or a plug-in's window in it. Makes the window's GDK
// window a native X11 window of its own (GTK otherwise draws child widgets
// into their top-level window's X11 window) and waits until the X server
// has made it, so that another connection may use the id at once.
//
// Threads: user-interface thread only.
#pragma once

class wxWindow;

namespace tarvio {

/// The X11 window id of `window`, realising it first; 0 when the display is
/// not an X11 display (GTK on Wayland) or the window has no native window.
unsigned long native_x11_window(wxWindow& window);

/// Whether the toolkit runs on an X11 display, so that X11 windows can be
/// embedded at all.
bool native_x11_windows_available();

}  // namespace tarvio
