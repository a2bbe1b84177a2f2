// The deck selection panel: a panel named "Deck Selection" holding a boxed
// group of that caption whose only content is the deck list, one row per
// deck with the columns Play (check box), Status, Deck, File and Output.
//
// Threads: user-interface thread only.
#pragma once

class wxPanel;
class wxWindow;

namespace tarvio {

class MainFrame;

/// Builds the panel and the list (stored as the window's deck_listbox) and
/// binds the list's events to the window's handlers.
wxPanel* create_deck_selection_panel(MainFrame& owner, wxWindow* parent);

}  // namespace tarvio
