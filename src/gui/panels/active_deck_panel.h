// ActiveDeckPanel: the active-deck controls at the right of the deck list,
// in a boxed group "Active Deck Controls": the deck's title and status text,
// the "Menu...", "Play" and "Stop" buttons, the Volume, Balance, Options and
// Position boxes and the Level box. It owns these controls, reports what the
// user does through its callbacks, and the window shows the selected deck in
// them.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxMouseEvent;
class wxPaintEvent;
class wxSizeEvent;
class wxSizer;
class wxSlider;
class wxStaticBoxSizer;
class wxStaticText;

namespace tarvio {

class LevelBar;

class ActiveDeckPanel : public wxPanel {
  public:
    /// What the user does here; each callback may be empty.
    struct Callbacks {
        std::function<void(wxCommandEvent&)> menu_pressed;
        std::function<void(wxCommandEvent&)> play_pause_pressed;
        std::function<void(wxCommandEvent&)> stop_pressed;
        std::function<void(wxCommandEvent&)> volume_moved;
        std::function<void(wxCommandEvent&)> balance_moved;
        std::function<void(wxCommandEvent&)> mute_toggled;
        std::function<void(wxCommandEvent&)> loop_toggled;
        std::function<void(wxCommandEvent&)> position_moved;
        std::function<void(wxMouseEvent&)> position_pressed;
        std::function<void(wxMouseEvent&)> position_released;
        std::function<void(wxPaintEvent&)> level_bar_paint;
        std::function<void(wxSizeEvent&)> resized;
    };

    ActiveDeckPanel(wxWindow* parent, Callbacks callbacks);

    wxStaticBoxSizer* active_controls_box() const { return active_controls_box_; }
    wxStaticText* active_deck_label() const { return active_deck_label_; }
    wxStaticText* active_deck_status() const { return active_deck_status_; }
    wxButton* active_menu_btn() const { return active_menu_btn_; }
    wxButton* active_play_btn() const { return active_play_btn_; }
    wxButton* active_stop_btn() const { return active_stop_btn_; }
    wxStaticText* active_volume_value_label() const { return active_volume_value_label_; }
    wxSlider* active_volume_slider() const { return active_volume_slider_; }
    wxStaticText* active_balance_value_label() const { return active_balance_value_label_; }
    wxSlider* active_balance_slider() const { return active_balance_slider_; }
    wxCheckBox* active_mute_cb() const { return active_mute_cb_; }
    wxCheckBox* active_loop_cb() const { return active_loop_cb_; }
    wxPanel* position_panel() const { return position_panel_; }
    wxStaticText* active_position_label() const { return active_position_label_; }
    wxStaticText* active_duration_label() const { return active_duration_label_; }
    wxSlider* active_position_slider() const { return active_position_slider_; }
    wxPanel* level_panel() const { return level_panel_; }
    wxStaticBoxSizer* level_box() const { return level_box_; }
    LevelBar* active_level_bar() const { return active_level_bar_; }
    wxStaticText* active_level_db_label() const { return active_level_db_label_; }

  private:
    wxSizer* create_volume_box(wxWindow* parent);
    wxSizer* create_balance_box(wxWindow* parent);
    wxSizer* create_options_box(wxWindow* parent);
    wxSizer* create_position_box(wxWindow* parent);
    void create_level_box(wxWindow* parent);

    Callbacks callbacks_;
    wxStaticBoxSizer* active_controls_box_ = nullptr;
    wxStaticText* active_deck_label_ = nullptr;
    wxStaticText* active_deck_status_ = nullptr;
    wxButton* active_menu_btn_ = nullptr;
    wxButton* active_play_btn_ = nullptr;
    wxButton* active_stop_btn_ = nullptr;
    wxStaticText* active_volume_value_label_ = nullptr;
    wxSlider* active_volume_slider_ = nullptr;
    wxStaticText* active_balance_value_label_ = nullptr;
    wxSlider* active_balance_slider_ = nullptr;
    wxCheckBox* active_mute_cb_ = nullptr;
    wxCheckBox* active_loop_cb_ = nullptr;
    wxPanel* position_panel_ = nullptr;
    wxStaticText* active_position_label_ = nullptr;
    wxStaticText* active_duration_label_ = nullptr;
    wxSlider* active_position_slider_ = nullptr;
    wxPanel* level_panel_ = nullptr;
    wxStaticBoxSizer* level_box_ = nullptr;
    LevelBar* active_level_bar_ = nullptr;
    wxStaticText* active_level_db_label_ = nullptr;
};

}  // namespace tarvio
