/*
 * Builds the deck selection panel around a UniversalListCtrl with five columns, the first shown as
 * check boxes, and forwards list events to optional callbacks. Each handler checks its callback
 * first. Only the char hook skips the event when no callback is set, so keys then reach the list's
 * normal handling. The data-view form of the list gets one extra binding for right clicks on rows.
 */
#include "gui/panels/deck_list_panel.h"

#include <utility>

#include <wx/dataview.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "gui/accessibility.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "utils/i18n.h"

namespace tarvio {

DeckListPanel::DeckListPanel(wxWindow* parent, bool force_dataview, Callbacks callbacks)
    : wxPanel(parent, wxID_ANY), callbacks_(std::move(callbacks)) {
    const wxString title = wx_text(_("Deck Selection"));
    SetName("Deck Selection");
    SetLabel(title);
    SetMinSize(wxSize(360, -1));
    set_accessible_name(this, title);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
    // The list is held by unique_ptr while its control is parented to the static box.
    // force_dataview is passed through to choose the list form.
    list_ = std::make_unique<UniversalListCtrl>(box->GetStaticBox(), wxDefaultSize,
                                                wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN,
                                                /*checkboxes=*/true, force_dataview);
    UniversalListCtrl& list = *list_;
    // Column 0 is the check-box column; its checks arrive as EVT_ITEM_CHECKED below.
    list.InsertColumn(0, wx_text(_("Play")), 80, /*checkbox=*/true);
    list.InsertColumn(1, wx_text(_("Status")), 80);
    // Automatic widths: the data-view list's columns then follow their
    // content (-2 is its "autosize" and the report list's "fit the header").
    list.InsertColumn(2, wx_text(_("Deck")), wxLIST_AUTOSIZE_USEHEADER);
    list.InsertColumn(3, wx_text(_("File")), wxLIST_AUTOSIZE_USEHEADER);
    list.InsertColumn(4, wx_text(_("Output")), wxLIST_AUTOSIZE_USEHEADER);
    list.GetControl()->SetName("Deck Selection");
    list.SetAccessibleName(title);
    set_outer_accessible_name(list.GetControl(), title);
    box->Add(list.GetControl(), 1, wxEXPAND | wxALL, 5);
    SetSizer(box);

    list.Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        if (callbacks_.row_selected)
            callbacks_.row_selected(event);
    });
    list.Bind(UniversalListCtrl::EVT_ITEM_CHECKED, [this](wxListEvent& event) {
        if (callbacks_.play_box_toggled)
            callbacks_.play_box_toggled(event);
    });
    list.Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
        if (callbacks_.context_menu)
            callbacks_.context_menu(event);
    });
    // A set key callback receives the event without it being skipped, so a key reaches the list
    // only if that callback skips the event itself.
    list.Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (callbacks_.key_pressed)
            callbacks_.key_pressed(event);
        else
            event.Skip();
    });
    // use_dataview is read only after construction, so this binding exists only for the data-view
    // form.
    if (list.use_dataview) {
        // The data-view list reports a right click on a row in its own way.
        list.Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent&) {
            if (callbacks_.row_context_menu)
                callbacks_.row_context_menu();
        });
    }
}

// DestroyChildren runs in the destructor body, before the list_ member is destroyed, so the
// control is gone while the UniversalListCtrl still exists.
DeckListPanel::~DeckListPanel() {
    // The list's control goes first: its helper object must outlive it.
    DestroyChildren();
}

}  // namespace tarvio
