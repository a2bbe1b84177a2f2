// MainFrame: the layout. One panel fills the frame: the mixer panel, a
// line, and the active-deck panel (deck list and active-deck controls),
// top to bottom. Keyboard order follows creation order.
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "config/config_manager.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/mixer_panel.h"
#include "qivwxcontrols/universal_list_ctrl.h"

namespace tarvio {

void MainFrame::_create_ui() {
    main_panel = new wxPanel(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(create_mixer_panel(*this, main_panel), 0, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticLine(main_panel, wxID_ANY), 0, wxEXPAND | wxALL, 5);
    column->Add(create_active_deck_panel(*this, main_panel), 1, wxEXPAND | wxALL, 5);
    main_panel->SetSizer(column);

    if (!config_manager->getboolean("UI", "show_level_meter", true))
        level_panel->Hide();

    _update_deck_listbox();
    if (deck_listbox->GetItemCount() > 0)
        deck_listbox->SelectRow(0);
    _update_active_deck_controls();
}

}  // namespace tarvio
