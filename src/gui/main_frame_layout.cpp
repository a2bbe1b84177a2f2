// MainFrame: the layout. One panel fills the frame: the mixer panel, a
// line, and a row of the deck list panel and the active-deck panel (5 : 7),
// top to bottom. Keyboard order follows creation order. Each panel reports
// to the window's handlers through its callbacks.
#include <string>
#include <utility>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include "config/config_manager.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/deck_list_panel.h"
#include "gui/panels/mixer_panel.h"
#include "qivwxcontrols/universal_list_ctrl.h"

namespace tarvio {

// Order matters: create_deck_list_panel sets deck_listbox and create_active_deck_panel sets
// active_deck_panel_, and both are used below, so the panels come first, then the level meter
// setting, the rows, the first selection and the controls.
void MainFrame::_create_ui() {
    main_panel_ = new wxPanel(this, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Proportion 0 keeps the mixer panel and the line at their natural height; the deck row takes
    // proportion 1, which is all the rest.
    column->Add(create_mixer_panel(main_panel_), 0, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticLine(main_panel_, wxID_ANY), 0, wxEXPAND | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The 5 and 7 proportions split the free width: 1200 pixels give about 500 to the list and 700
    // to the active-deck panel, less borders.
    row->Add(create_deck_list_panel(main_panel_), 5, wxEXPAND | wxALL, 5);
    row->Add(create_active_deck_panel(main_panel_), 7, wxEXPAND | wxALL, 5);
    column->Add(row, 1, wxEXPAND | wxALL, 5);
    main_panel_->SetSizer(column);

    // The level meter is shown unless the setting is false; with no setting it stays visible.
    if (!config_manager->getboolean("UI", "show_level_meter", true))
        active_deck_panel_->level_panel()->Hide();

    _update_deck_listbox();
    // Row 0 is selected only when there is at least one deck.
    if (deck_listbox->GetItemCount() > 0)
        deck_listbox->SelectRow(0);
    _update_active_deck_controls();
}

// Each callback only forwards to the matching MainFrame handler; the panel is kept in
// mixer_panel_.
MixerPanel* MainFrame::create_mixer_panel(wxWindow* parent) {
    MixerPanel::Callbacks callbacks;
    callbacks.mode_chosen = [this](const std::string& mode) { _set_mode(mode); };
    callbacks.play_pause_all = [this](wxCommandEvent& event) { _on_global_play_pause(event); };
    callbacks.stop_all = [this](wxCommandEvent& event) { _on_global_stop(event); };
    callbacks.master_volume_moved = [this](wxCommandEvent& event) {
        _on_master_volume_change(event);
    };
    callbacks.stream_toggled = [this](wxCommandEvent& event) { _on_active_stream_change(event); };
    mixer_panel_ = new MixerPanel(parent, std::move(callbacks));
    return mixer_panel_;
}

// The force_dataview setting, false by default, goes to the panel; deck_listbox then points at the
// panel's list, and the row context-menu callback anchors the menu on that list's control.
DeckListPanel* MainFrame::create_deck_list_panel(wxWindow* parent) {
    DeckListPanel::Callbacks callbacks;
    callbacks.row_selected = [this](wxListEvent& event) { _on_deck_listbox_select(event); };
    callbacks.play_box_toggled = [this](wxListEvent& event) { _on_deck_play_checked(event); };
    callbacks.context_menu = [this](wxContextMenuEvent& event) { _on_deck_context_menu(event); };
    callbacks.key_pressed = [this](wxKeyEvent& event) { _on_deck_listbox_key(event); };
    callbacks.row_context_menu = [this] { _show_deck_context_menu(deck_listbox->GetControl()); };
    deck_list_panel_ = new DeckListPanel(
        parent, config_manager->getboolean("UI", "force_dataview", false), std::move(callbacks));
    deck_listbox = &deck_list_panel_->list();
    return deck_list_panel_;
}

// The resize callback rewraps the deck status text; the position callbacks cover moving, pressing
// and releasing the slider.
ActiveDeckPanel* MainFrame::create_active_deck_panel(wxWindow* parent) {
    ActiveDeckPanel::Callbacks callbacks;
    callbacks.menu_pressed = [this](wxCommandEvent& event) { _on_active_menu(event); };
    callbacks.play_pause_pressed = [this](wxCommandEvent& event) { _on_active_play_pause(event); };
    callbacks.stop_pressed = [this](wxCommandEvent& event) { _on_active_stop(event); };
    callbacks.volume_moved = [this](wxCommandEvent& event) { _on_active_volume_change(event); };
    callbacks.balance_moved = [this](wxCommandEvent& event) { _on_active_balance_change(event); };
    callbacks.mute_toggled = [this](wxCommandEvent& event) { _on_active_mute_change(event); };
    callbacks.loop_toggled = [this](wxCommandEvent& event) { _on_active_loop_change(event); };
    callbacks.position_moved = [this](wxCommandEvent& event) { _on_active_position_change(event); };
    callbacks.position_pressed = [this](wxMouseEvent& event) { _on_position_slider_down(event); };
    callbacks.position_released = [this](wxMouseEvent& event) { _on_position_slider_up(event); };
    callbacks.level_bar_paint = [this](wxPaintEvent& event) { _on_level_bar_paint(event); };
    callbacks.resized = [this](wxSizeEvent& event) { _on_active_controls_resize(event); };
    active_deck_panel_ = new ActiveDeckPanel(parent, std::move(callbacks));
    return active_deck_panel_;
}

}  // namespace tarvio
