#include "gui/panels/active_deck_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "gui/accessibility.h"
#include "gui/main_frame.h"
#include "gui/panels/deck_list_panel.h"
#include "gui/panels/level_bar.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// A header row: a text at the left, a value text at the right.
wxSizer* header_row(wxWindow* parent, const wxString& text, wxStaticText*& value_label,
                    const wxString& value) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    value_label = new wxStaticText(parent, wxID_ANY, value);
    row->Add(value_label, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

wxSlider* named_slider(wxWindow* parent, int value, int min, int max, const char* name,
                       const wxString& accessible) {
    auto* slider = new wxSlider(parent, wxID_ANY, value, min, max);
    slider->SetName(name);
    set_accessible_name(slider, accessible);
    return slider;
}

wxButton* named_button(wxWindow* parent, const wxString& label, const char* name) {
    auto* button = new wxButton(parent, wxID_ANY, label);
    button->SetName(name);
    return button;
}

wxCheckBox* named_check_box(wxWindow* parent, const wxString& label, const char* name) {
    auto* box = new wxCheckBox(parent, wxID_ANY, label);
    box->SetName(name);
    return box;
}

wxSizer* create_volume_box(MainFrame& owner, wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Volume")));
    wxWindow* inside = box->GetStaticBox();
    box->Add(header_row(inside, wx_text(_("Deck volume")), owner.active_volume_value_label, "100%"),
             0, wxEXPAND | wxALL, 5);
    owner.active_volume_slider = named_slider(inside, 100, 0, 100, "Volume", wx_text(_("Volume")));
    box->Add(owner.active_volume_slider, 0, wxEXPAND | wxALL, 5);
    owner.active_volume_slider->Bind(wxEVT_SLIDER, &MainFrame::_on_active_volume_change, &owner);
    return box;
}

wxSizer* create_balance_box(MainFrame& owner, wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Balance")));
    wxWindow* inside = box->GetStaticBox();
    box->Add(header_row(inside, wx_text(_("Left / Right")), owner.active_balance_value_label,
                        wx_text(_("Center"))),
             0, wxEXPAND | wxALL, 5);
    owner.active_balance_slider =
        named_slider(inside, 0, -100, 100, "Balance", wx_text(_("Balance")));
    box->Add(owner.active_balance_slider, 0, wxEXPAND | wxALL, 5);
    owner.active_balance_slider->Bind(wxEVT_SLIDER, &MainFrame::_on_active_balance_change, &owner);
    return box;
}

wxSizer* create_options_box(MainFrame& owner, wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Options")));
    wxWindow* inside = box->GetStaticBox();
    owner.active_mute_cb = named_check_box(inside, wx_text(_("Mute")), "Mute");
    owner.active_loop_cb = named_check_box(inside, wx_text(_("Loop")), "Loop");
    box->Add(owner.active_mute_cb, 0, wxALL, 5);
    box->Add(owner.active_loop_cb, 0, wxALL, 5);
    owner.active_mute_cb->Bind(wxEVT_CHECKBOX, &MainFrame::_on_active_mute_change, &owner);
    owner.active_loop_cb->Bind(wxEVT_CHECKBOX, &MainFrame::_on_active_loop_change, &owner);
    return box;
}

wxSizer* create_position_box(MainFrame& owner, wxWindow* parent) {
    const wxString title = wx_text(_("Position"));
    owner.position_panel = new wxPanel(parent, wxID_ANY);
    owner.position_panel->SetName("Position");
    owner.position_panel->SetLabel(title);
    set_accessible_name(owner.position_panel, title);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, owner.position_panel, title);
    wxWindow* inside = box->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    owner.active_position_label = new wxStaticText(inside, wxID_ANY, "0:00");
    owner.active_position_label->SetName("Current position");
    set_accessible_description(owner.active_position_label, wx_text(_("Current position")));
    owner.active_duration_label = new wxStaticText(inside, wxID_ANY, "0:00");
    owner.active_duration_label->SetName("Total duration");
    set_accessible_description(owner.active_duration_label, wx_text(_("Total duration")));
    row->Add(owner.active_position_label, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(owner.active_duration_label, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(row, 0, wxEXPAND | wxALL, 5);

    owner.active_position_slider =
        named_slider(inside, 0, 0, 1000, "Playback position", wx_text(_("Playback position")));
    box->Add(owner.active_position_slider, 0, wxEXPAND | wxALL, 5);
    owner.position_panel->SetSizer(box);

    wxSlider* slider = owner.active_position_slider;
    slider->Bind(wxEVT_SLIDER, &MainFrame::_on_active_position_change, &owner);
    slider->Bind(wxEVT_LEFT_DOWN, &MainFrame::_on_position_slider_down, &owner);
    slider->Bind(wxEVT_LEFT_UP, &MainFrame::_on_position_slider_up, &owner);

    auto* holder = new wxBoxSizer(wxVERTICAL);
    holder->Add(owner.position_panel, 1, wxEXPAND);
    return holder;
}

void create_level_box(MainFrame& owner, wxWindow* parent) {
    const wxString title = wx_text(_("Level"));
    owner.level_panel = new wxPanel(parent, wxID_ANY);
    owner.level_panel->SetName("Level");
    owner.level_panel->SetLabel(title);
    set_accessible_name(owner.level_panel, title);

    owner.level_box = new wxStaticBoxSizer(wxHORIZONTAL, owner.level_panel, title);
    wxWindow* inside = owner.level_box->GetStaticBox();
    owner.active_level_bar = new LevelBar(inside);
    owner.active_level_db_label = new wxStaticText(inside, wxID_ANY, "-inf dB");
    owner.level_box->Add(owner.active_level_bar, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    owner.level_box->Add(owner.active_level_db_label, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    owner.level_panel->SetSizer(owner.level_box);
    owner.active_level_bar->Bind(wxEVT_PAINT, &MainFrame::_on_level_bar_paint, &owner);
}

wxPanel* create_active_controls_panel(MainFrame& owner, wxWindow* parent) {
    auto* panel = new wxPanel(parent, wxID_ANY);
    panel->SetMinSize(wxSize(420, -1));
    owner.active_controls_panel = panel;

    owner.active_controls_box =
        new wxStaticBoxSizer(wxVERTICAL, panel, wx_text(_("Active Deck Controls")));
    wxStaticBoxSizer* box = owner.active_controls_box;
    wxWindow* inside = box->GetStaticBox();

    owner.active_deck_label = new wxStaticText(inside, wxID_ANY, wx_text(_("No deck selected")));
    wxFont title_font = owner.active_deck_label->GetFont();
    title_font.SetPointSize(title_font.GetPointSize() + 2);
    title_font.MakeBold();
    owner.active_deck_label->SetFont(title_font);
    box->Add(owner.active_deck_label, 0, wxALL, 5);

    owner.active_deck_status = new wxStaticText(inside, wxID_ANY, wxString());
    owner.active_deck_status->SetMinSize(wxSize(-1, 44));
    box->Add(owner.active_deck_status, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxGridSizer(1, 3, 8, 8);
    const wxString menu_label = wx_text(_("Menu")) + "...";
    owner.active_menu_btn = named_button(inside, menu_label, "Menu...");
    owner.active_play_btn = named_button(inside, wx_text(_("Play")), "Play");
    owner.active_stop_btn = named_button(inside, wx_text(_("Stop")), "Stop");
    buttons->Add(owner.active_menu_btn, 0, wxEXPAND);
    buttons->Add(owner.active_play_btn, 0, wxEXPAND);
    buttons->Add(owner.active_stop_btn, 0, wxEXPAND);
    box->Add(buttons, 0, wxEXPAND | wxALL, 5);
    owner.active_menu_btn->Bind(wxEVT_BUTTON, &MainFrame::_on_active_menu, &owner);
    owner.active_play_btn->Bind(wxEVT_BUTTON, &MainFrame::_on_active_play_pause, &owner);
    owner.active_stop_btn->Bind(wxEVT_BUTTON, &MainFrame::_on_active_stop, &owner);

    auto* grid = new wxFlexGridSizer(2, 2, 10, 10);
    grid->AddGrowableCol(0, 1);
    grid->AddGrowableCol(1, 1);
    grid->Add(create_volume_box(owner, inside), 1, wxEXPAND);
    grid->Add(create_balance_box(owner, inside), 1, wxEXPAND);
    grid->Add(create_options_box(owner, inside), 1, wxEXPAND);
    grid->Add(create_position_box(owner, inside), 1, wxEXPAND);
    box->Add(grid, 0, wxEXPAND | wxTOP, 5);

    create_level_box(owner, inside);
    box->Add(owner.level_panel, 0, wxEXPAND | wxTOP, 10);

    panel->SetSizer(box);
    panel->Bind(wxEVT_SIZE, &MainFrame::_on_active_controls_resize, &owner);
    return panel;
}

}  // namespace

wxSizer* create_active_deck_panel(MainFrame& owner, wxWindow* parent) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    owner.deck_selection_panel = create_deck_selection_panel(owner, parent);
    row->Add(owner.deck_selection_panel, 5, wxEXPAND | wxALL, 5);
    row->Add(create_active_controls_panel(owner, parent), 7, wxEXPAND | wxALL, 5);
    return row;
}

}  // namespace tarvio
