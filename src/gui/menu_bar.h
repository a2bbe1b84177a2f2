// The main window's menu bar: File, Deck, Playback, View and Tools, each item
// labelled with its text, "..." where it opens a dialog and its key after a
// tab. The items that change later (enabled, checked, relabelled) are stored
// as fields of the window; all items are bound to the window's handlers.
//
// Threads: user-interface thread only.
#pragma once

class wxMenuBar;

namespace tarvio {

class MainFrame;

/// Builds the menus, binds them (_bind_menu_events) and returns the bar.
wxMenuBar* create_menu_bar(MainFrame& owner);

/// Binds every item to its handler and the menu-open event to _on_menu_open.
void _bind_menu_events(MainFrame& owner);

}  // namespace tarvio
