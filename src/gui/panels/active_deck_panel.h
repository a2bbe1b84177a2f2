// The lower part of the main window: the deck selection panel with the deck
// list on the left and the active-deck controls on the right, sharing the
// width 5 : 7. The builder stores the controls as fields of the window and
// binds them to its handlers.
//
// Threads: user-interface thread only.
#pragma once

class wxSizer;
class wxWindow;

namespace tarvio {

class MainFrame;

/// Builds the panel's controls as children of `parent`; returns their sizer.
wxSizer* create_active_deck_panel(MainFrame& owner, wxWindow* parent);

}  // namespace tarvio
