/*
 * Builds the active-deck panel's controls inside one static box and routes each control's events
 * to the matching callback through forward_event. The constructor creates the title, the status
 * text and the three buttons, then calls the create_* helpers. Each helper parents its controls to
 * the enclosing static box and returns a sizer, except the level helper, which leaves its panel in
 * level_panel_ for the constructor to add. Value labels come from value_text, which fixes their
 * width up front to the widest text they are given. The accessors hand the raw controls to the
 * window.
 */
#include "gui/panels/active_deck_panel.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "gui/accessibility.h"
#include "gui/deck_texts.h"
#include "gui/panels/forward_event.h"
#include "gui/panels/level_bar.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// A text that changes while the window runs. It is laid out as wide as the
// widest of `widest` from the start and keeps that size: a longer value
// would otherwise grow in place past the edge of its box and be cut off,
// and a new layout at every change would cost more than the change.
wxStaticText* value_text(wxWindow* parent, const wxString& initial,
                         std::initializer_list<wxString> widest, long alignment) {
    // wxST_NO_AUTORESIZE stops the label from resizing itself when its text changes, so the
    // minimum size set below stays in force.
    auto* label = new wxStaticText(parent, wxID_ANY, initial, wxDefaultPosition, wxDefaultSize,
                                   alignment | wxST_NO_AUTORESIZE);
    // Width is the largest extent among the initial text and every widest entry. For the position
    // labels, "0:00" and "88:88:88" are measured and the latter wins. Height keeps the label's
    // best height.
    int width = label->GetTextExtent(initial).x;
    for (const wxString& text : widest)
        width = std::max(width, label->GetTextExtent(text).x);
    label->SetMinSize(wxSize(width, label->GetBestSize().y));
    return label;
}

// A header row: a text at the left, a value text at the right.
wxSizer* header_row(wxWindow* parent, const wxString& text, wxStaticText*& value_label,
                    const wxString& value, std::initializer_list<wxString> widest) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL);
    // The stretch spacer pushes the value label to the row's right edge, whatever the title's
    // width.
    row->AddStretchSpacer();
    value_label = value_text(parent, value, widest, wxALIGN_RIGHT);
    row->Add(value_label, 0, wxALIGN_CENTER_VERTICAL);
    return row;
}

// The widest time the position texts show (up to 99 hours).
const wxString kWidestTime = "88:88:88";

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

}  // namespace

wxSizer* ActiveDeckPanel::create_volume_box(wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Volume")));
    wxWindow* inside = box->GetStaticBox();
    // With no widest texts, the label is sized to fit "100%" alone.
    box->Add(header_row(inside, wx_text(_("Deck volume")), active_volume_value_label_, "100%", {}),
             0, wxEXPAND | wxALL, 5);
    // Ranges 0..100 and starts at 100, matching the "100%" the label starts with.
    active_volume_slider_ = named_slider(inside, 100, 0, 100, "Volume", wx_text(_("Volume")));
    box->Add(active_volume_slider_, 0, wxEXPAND | wxALL, 5);
    active_volume_slider_->Bind(wxEVT_SLIDER, forward_event(callbacks_.volume_moved));
    return box;
}

wxSizer* ActiveDeckPanel::create_balance_box(wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Balance")));
    wxWindow* inside = box->GetStaticBox();
    // The balance label shows 0 at first but reserves room for both ends of the slider's range,
    // -100 and 100.
    box->Add(header_row(inside, wx_text(_("Left / Right")), active_balance_value_label_,
                        wx_text(balance_text(0)),
                        {wx_text(balance_text(-100)), wx_text(balance_text(100))}),
             0, wxEXPAND | wxALL, 5);
    active_balance_slider_ = named_slider(inside, 0, -100, 100, "Balance", wx_text(_("Balance")));
    box->Add(active_balance_slider_, 0, wxEXPAND | wxALL, 5);
    active_balance_slider_->Bind(wxEVT_SLIDER, forward_event(callbacks_.balance_moved));
    return box;
}

wxSizer* ActiveDeckPanel::create_options_box(wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Options")));
    wxWindow* inside = box->GetStaticBox();
    active_mute_cb_ = named_check_box(inside, wx_text(_("Mute")), "Mute");
    active_loop_cb_ = named_check_box(inside, wx_text(_("Loop")), "Loop");
    box->Add(active_mute_cb_, 0, wxALL, 5);
    box->Add(active_loop_cb_, 0, wxALL, 5);
    active_mute_cb_->Bind(wxEVT_CHECKBOX, forward_event(callbacks_.mute_toggled));
    active_loop_cb_->Bind(wxEVT_CHECKBOX, forward_event(callbacks_.loop_toggled));
    return box;
}

wxSizer* ActiveDeckPanel::create_position_box(wxWindow* parent) {
    const wxString title = wx_text(_("Position"));
    // The position box sits on its own named, labelled wxPanel so that the group exists as a
    // window with an accessible name. Its static box belongs to this panel, not to parent.
    position_panel_ = new wxPanel(parent, wxID_ANY);
    position_panel_->SetName("Position");
    position_panel_->SetLabel(title);
    set_accessible_name(position_panel_, title);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, position_panel_, title);
    wxWindow* inside = box->GetStaticBox();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Both time labels start at "0:00" but reserve the width of kWidestTime.
    active_position_label_ = value_text(inside, "0:00", {kWidestTime}, wxALIGN_LEFT);
    active_position_label_->SetName("Current position");
    set_accessible_description(active_position_label_, wx_text(_("Current position")));
    active_duration_label_ = value_text(inside, "0:00", {kWidestTime}, wxALIGN_RIGHT);
    active_duration_label_->SetName("Total duration");
    set_accessible_description(active_duration_label_, wx_text(_("Total duration")));
    row->Add(active_position_label_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();
    row->Add(active_duration_label_, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(row, 0, wxEXPAND | wxALL, 5);

    active_position_slider_ =
        named_slider(inside, 0, 0, 1000, "Playback position", wx_text(_("Playback position")));
    box->Add(active_position_slider_, 0, wxEXPAND | wxALL, 5);
    position_panel_->SetSizer(box);

    wxSlider* slider = active_position_slider_;
    slider->Bind(wxEVT_SLIDER, forward_event(callbacks_.position_moved));
    // Mouse press and release are forwarded apart from wxEVT_SLIDER moves; when those callbacks
    // are unset, forward_event skips the events so the slider still handles the mouse.
    slider->Bind(wxEVT_LEFT_DOWN, forward_event(callbacks_.position_pressed));
    slider->Bind(wxEVT_LEFT_UP, forward_event(callbacks_.position_released));

    // The caller receives a sizer like the other boxes; proportion 1 with wxEXPAND makes the panel
    // fill its grid cell.
    auto* holder = new wxBoxSizer(wxVERTICAL);
    holder->Add(position_panel_, 1, wxEXPAND);
    return holder;
}

void ActiveDeckPanel::create_level_box(wxWindow* parent) {
    const wxString title = wx_text(_("Level"));
    level_panel_ = new wxPanel(parent, wxID_ANY);
    level_panel_->SetName("Level");
    level_panel_->SetLabel(title);
    set_accessible_name(level_panel_, title);

    // Kept as a member because level_box() hands it out, unlike the other boxes' sizers.
    level_box_ = new wxStaticBoxSizer(wxHORIZONTAL, level_panel_, title);
    wxWindow* inside = level_box_->GetStaticBox();
    active_level_bar_ = new LevelBar(inside);
    // Starts at "-inf dB" with room reserved for "-88.8 dB". The bar takes proportion 1, so it
    // gets the rest of the row.
    active_level_db_label_ = value_text(inside, "-inf dB", {"-88.8 dB"}, wxALIGN_RIGHT);
    level_box_->Add(active_level_bar_, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    level_box_->Add(active_level_db_label_, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    level_panel_->SetSizer(level_box_);
    // Painting of the level bar goes to level_bar_paint; when it is unset the event is skipped and
    // the bar paints itself.
    active_level_bar_->Bind(wxEVT_PAINT, forward_event(callbacks_.level_bar_paint));
}

ActiveDeckPanel::ActiveDeckPanel(wxWindow* parent, Callbacks callbacks)
    : wxPanel(parent, wxID_ANY), callbacks_(std::move(callbacks)) {
    wxPanel* panel = this;
    // At least 420 px wide; -1 leaves the height free.
    SetMinSize(wxSize(420, -1));

    active_controls_box_ =
        new wxStaticBoxSizer(wxVERTICAL, panel, wx_text(_("Active Deck Controls")));
    wxStaticBoxSizer* box = active_controls_box_;
    wxWindow* inside = box->GetStaticBox();

    active_deck_label_ = new wxStaticText(inside, wxID_ANY, wx_text(_("No deck selected")));
    wxFont title_font = active_deck_label_->GetFont();
    title_font.SetPointSize(title_font.GetPointSize() + 2);
    title_font.MakeBold();
    active_deck_label_->SetFont(title_font);
    box->Add(active_deck_label_, 0, wxALL, 5);

    active_deck_status_ = new wxStaticText(inside, wxID_ANY, wxString());
    // The status text keeps 44 px of height even while it is empty.
    active_deck_status_->SetMinSize(wxSize(-1, 44));
    box->Add(active_deck_status_, 0, wxEXPAND | wxALL, 5);

    // One row of three equal cells with 8 px gaps; wxEXPAND makes each button fill its cell.
    auto* buttons = new wxGridSizer(1, 3, 8, 8);
    const wxString menu_label = wx_text(_("Menu")) + "...";
    active_menu_btn_ = named_button(inside, menu_label, "Menu...");
    active_play_btn_ = named_button(inside, wx_text(_("Play")), "Play");
    active_stop_btn_ = named_button(inside, wx_text(_("Stop")), "Stop");
    buttons->Add(active_menu_btn_, 0, wxEXPAND);
    buttons->Add(active_play_btn_, 0, wxEXPAND);
    buttons->Add(active_stop_btn_, 0, wxEXPAND);
    box->Add(buttons, 0, wxEXPAND | wxALL, 5);
    active_menu_btn_->Bind(wxEVT_BUTTON, forward_event(callbacks_.menu_pressed));
    active_play_btn_->Bind(wxEVT_BUTTON, forward_event(callbacks_.play_pause_pressed));
    active_stop_btn_->Bind(wxEVT_BUTTON, forward_event(callbacks_.stop_pressed));

    // Two rows of two: Volume and Balance, then Options and Position. Both columns are growable
    // with equal proportion, so they share spare width evenly.
    auto* grid = new wxFlexGridSizer(2, 2, 10, 10);
    grid->AddGrowableCol(0, 1);
    grid->AddGrowableCol(1, 1);
    grid->Add(create_volume_box(inside), 1, wxEXPAND);
    grid->Add(create_balance_box(inside), 1, wxEXPAND);
    grid->Add(create_options_box(inside), 1, wxEXPAND);
    grid->Add(create_position_box(inside), 1, wxEXPAND);
    // The grid and the level box keep 5 px from the box's sides as the
    // rows above do; without it the toolkit lays them out over the box's
    // right edge and cuts off their right borders and the level text.
    box->Add(grid, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);

    // create_level_box returns nothing, so its panel is added below through level_panel_.
    create_level_box(inside);
    box->AddSpacer(5);  // 10 px above the level box in all
    box->Add(level_panel_, 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 5);

    panel->SetSizer(box);
    // Resizes go to resized; with no callback, forward_event skips the event so the panel's own
    // layout still runs.
    panel->Bind(wxEVT_SIZE, forward_event(callbacks_.resized));
}

}  // namespace tarvio
