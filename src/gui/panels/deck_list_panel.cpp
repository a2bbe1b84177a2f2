#include "gui/panels/deck_list_panel.h"

#include <memory>

#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "config/config_manager.h"
#include "gui/accessibility.h"
#include "gui/main_frame.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "utils/i18n.h"

namespace tarvio {

wxPanel* create_deck_selection_panel(MainFrame& owner, wxWindow* parent) {
    const wxString title = wx_text(_("Deck Selection"));
    auto* panel = new wxPanel(parent, wxID_ANY);
    panel->SetName("Deck Selection");
    panel->SetLabel(title);
    panel->SetMinSize(wxSize(360, -1));
    set_accessible_name(panel, title);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, title);
    const bool force_dataview = owner.config_manager->getboolean("UI", "force_dataview", false);
    owner.deck_listbox = std::make_unique<UniversalListCtrl>(
        box->GetStaticBox(), wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN,
        /*checkboxes=*/true, force_dataview);
    UniversalListCtrl& list = *owner.deck_listbox;
    list.InsertColumn(0, wx_text(_("Play")), 80, /*checkbox=*/true);
    list.InsertColumn(1, wx_text(_("Status")), 80);
    // Automatic widths: the data-view list's columns then follow their
    // content (-2 is its "autosize" and the report list's "fit the header").
    list.InsertColumn(2, wx_text(_("Deck")), wxLIST_AUTOSIZE_USEHEADER);
    list.InsertColumn(3, wx_text(_("File")), wxLIST_AUTOSIZE_USEHEADER);
    list.InsertColumn(4, wx_text(_("Output")), wxLIST_AUTOSIZE_USEHEADER);
    list.GetControl()->SetName("Deck Selection");
    list.SetAccessibleName(title);
    box->Add(list.GetControl(), 1, wxEXPAND | wxALL, 5);
    panel->SetSizer(box);

    list.Bind(wxEVT_LIST_ITEM_SELECTED, &MainFrame::_on_deck_listbox_select, &owner);
    list.Bind(UniversalListCtrl::EVT_ITEM_CHECKED, &MainFrame::_on_deck_play_checked, &owner);
    list.Bind(wxEVT_CONTEXT_MENU, &MainFrame::_on_deck_context_menu, &owner);
    list.Bind(wxEVT_CHAR_HOOK, &MainFrame::_on_deck_listbox_key, &owner);
    if (list.use_dataview) {
        // The data-view list reports a right click on a row in its own way.
        list.Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [&owner](wxDataViewEvent&) {
            owner._show_deck_context_menu(owner.deck_listbox->GetControl());
        });
    }
    return panel;
}

}  // namespace tarvio
