// The main window's own keyboard table: deck selection by number (Ctrl+1 ...
// Ctrl+0 for decks 1-10, Ctrl+Alt+1 ... for the decks above), next and
// previous deck, the four modes, mute and loop of the active deck, loading,
// renaming and unloading, volume, balance and master volume steps, seeking,
// jumping to a time and the F6 focus cycle. Built once, at construction,
// from the deck count of this run. The table's keys and the menu bar's are
// run through the window's KeyCommandRouter, so that a focused control
// cannot keep them.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <vector>

#include <wx/accel.h>

class wxCommandEvent;

namespace tarvio {

class MainFrame;

/// Builds the table and installs it on the window.
void setup_keyboard_shortcuts(MainFrame& owner);

/// Takes a fresh command identifier, appends the entry for the keys and
/// binds the identifier's command event to `handler`.
void _add_keyboard_shortcut(MainFrame& owner, std::vector<wxAcceleratorEntry>& entries, int flags,
                            int key_code, std::function<void(wxCommandEvent&)> handler);

}  // namespace tarvio
