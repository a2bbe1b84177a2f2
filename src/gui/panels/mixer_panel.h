// MixerPanel: the upper part of the main window, a row of three boxed
// groups: "Operating Mode" (four radio buttons), "Global Playback" ("Play
// All", "Stop All" and the livestream check box) and "Master Volume" (a
// value text and a slider). It owns these controls, reports what the user
// does through its callbacks and is refreshed by the window through its
// methods.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <wx/panel.h>

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxRadioButton;
class wxSlider;
class wxStaticText;

namespace tarvio {

class MixerPanel : public wxPanel {
  public:
    /// What the user does here; each callback may be empty.
    struct Callbacks {
        std::function<void(const std::string& mode)> mode_chosen;
        std::function<void(wxCommandEvent&)> play_pause_all;
        std::function<void(wxCommandEvent&)> stop_all;
        std::function<void(wxCommandEvent&)> master_volume_moved;
        std::function<void(wxCommandEvent&)> stream_toggled;
    };

    MixerPanel(wxWindow* parent, Callbacks callbacks);

    /// The radio button of a mode text, or null for any other text.
    wxRadioButton* mode_radio(std::string_view mode) const;
    /// The selected mode button, or "Mixer Mode" when none is selected.
    wxRadioButton* current_mode_radio() const;
    bool is_mode_radio(const wxWindow* window) const;
    /// Selects a mode's button without raising its event.
    void select_mode(std::string_view mode);
    /// "Pause All" while any deck plays, "Play All" otherwise.
    void show_any_playing(bool any_playing);
    /// Writes a whole percent to the value text.
    void set_master_volume_value_label(int percent);

    wxRadioButton* mixer_mode_radio() const { return mixer_mode_radio_; }
    wxRadioButton* solo_mode_radio() const { return solo_mode_radio_; }
    wxRadioButton* auto_mode_radio() const { return auto_mode_radio_; }
    wxRadioButton* multiroom_mode_radio() const { return multiroom_mode_radio_; }
    wxButton* global_play_pause_btn() const { return global_play_pause_btn_; }
    wxButton* global_stop_btn() const { return global_stop_btn_; }
    wxCheckBox* active_stream_cb() const { return active_stream_cb_; }
    wxStaticText* master_volume_value_label() const { return master_volume_value_label_; }
    wxSlider* master_volume_slider() const { return master_volume_slider_; }

  private:
    wxSizer* create_mode_group();
    wxSizer* create_global_playback_group();
    wxSizer* create_master_volume_group();
    wxRadioButton* create_mode_radio(wxWindow* parent, const std::string& text, const char* key,
                                     const char* mode, long style = 0);

    Callbacks callbacks_;
    wxRadioButton* mixer_mode_radio_ = nullptr;
    wxRadioButton* solo_mode_radio_ = nullptr;
    wxRadioButton* auto_mode_radio_ = nullptr;
    wxRadioButton* multiroom_mode_radio_ = nullptr;
    wxButton* global_play_pause_btn_ = nullptr;
    wxButton* global_stop_btn_ = nullptr;
    wxCheckBox* active_stream_cb_ = nullptr;
    wxStaticText* master_volume_value_label_ = nullptr;
    wxSlider* master_volume_slider_ = nullptr;
};

}  // namespace tarvio
