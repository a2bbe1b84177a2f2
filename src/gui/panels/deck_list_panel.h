// DeckListPanel: the deck selection panel, named "Deck Selection", holding a
// boxed group of that caption whose only content is the deck list, one row
// per deck with the columns Play (check box), Status, Deck, File and Output.
// It owns the list and reports what the user does with it through its
// callbacks; the window fills the rows.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include <wx/panel.h>

class wxContextMenuEvent;
class wxKeyEvent;
class wxListEvent;

namespace tarvio {

class UniversalListCtrl;

class DeckListPanel : public wxPanel {
  public:
    /// What the user does with the list; each callback may be empty.
    struct Callbacks {
        std::function<void(wxListEvent&)> row_selected;
        std::function<void(wxListEvent&)> play_box_toggled;
        std::function<void(wxContextMenuEvent&)> context_menu;
        /// Keys pressed while the list has the focus (char hook).
        std::function<void(wxKeyEvent&)> key_pressed;
        /// A right click on a row of the data-view form of the list.
        std::function<void()> row_context_menu;
    };

    /// `force_dataview` chooses the data-view form of the list everywhere.
    DeckListPanel(wxWindow* parent, bool force_dataview, Callbacks callbacks);
    ~DeckListPanel() override;

    UniversalListCtrl& list() const { return *list_; }

  private:
    Callbacks callbacks_;
    std::unique_ptr<UniversalListCtrl> list_;
};

}  // namespace tarvio
