/*
 * Builds a horizontal row of three boxed groups: mode choice, global playback and master volume.
 * It keeps a pointer to each control for the window to read. User actions go out through the
 * Callbacks given at construction. The radio buttons pass a fixed mode text to mode_chosen, and
 * the other controls forward their wx events. The window drives the display back through
 * select_mode, show_any_playing and set_master_volume_value_label.
 */
#include "gui/panels/mixer_panel.h"

#include <utility>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "config/defaults.h"
#include "gui/accessibility.h"
#include "gui/control_updates.h"
#include "gui/panels/forward_event.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

MixerPanel::MixerPanel(wxWindow* parent, Callbacks callbacks)
    : wxPanel(parent, wxID_ANY), callbacks_(std::move(callbacks)) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(create_mode_group(), 0, wxEXPAND | wxALL, 5);
    row->Add(create_global_playback_group(), 0, wxEXPAND | wxALL, 5);
    // Only the volume group has proportion 1, so it takes all extra width while the other two keep
    // their natural size.
    row->Add(create_master_volume_group(), 1, wxEXPAND | wxALL, 5);
    SetSizer(row);
}

// A radio button labelled with its text, a tab and its key; the screen
// reader gets the text alone.
wxRadioButton* MixerPanel::create_mode_radio(wxWindow* parent, const std::string& text,
                                             const char* key, const char* mode, long style) {
    auto* radio = new wxRadioButton(parent, wxID_ANY, wx_text(text + "\t" + key), wxDefaultPosition,
                                    wxDefaultSize, style);
    set_accessible_name(radio, accessible_name_from_label(wx_text(text)));
    // The lambda captures the mode, one of the MODE_ constants, and tests callbacks_ when the
    // event fires, so with an empty mode_chosen a click does nothing more than select the button.
    radio->Bind(wxEVT_RADIOBUTTON, [this, mode](wxCommandEvent&) {
        if (callbacks_.mode_chosen)
            callbacks_.mode_chosen(mode);
    });
    return radio;
}

wxSizer* MixerPanel::create_mode_group() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wx_text(_("Operating Mode")));
    // Controls are created as children of the sizer's static box, as wx expects for controls
    // placed in a wxStaticBoxSizer.
    wxWindow* inside = box->GetStaticBox();
    // wxRB_GROUP on the first button starts a new group, and the three created after it join that
    // group, so exactly one of the four is checked at a time.
    mixer_mode_radio_ = create_mode_radio(inside, _("Mixer Mode"), "F3", MODE_MIXER, wxRB_GROUP);
    solo_mode_radio_ = create_mode_radio(inside, _("Solo Mode"), "F4", MODE_SOLO);
    auto_mode_radio_ = create_mode_radio(inside, _("Automatic Mode"), "F5", MODE_AUTOMATIC);
    multiroom_mode_radio_ = create_mode_radio(inside, _("Multiroom Mode"), "F7", MODE_MULTIROOM);
    // Mixer mode is checked at start; SetValue does not send wxEVT_RADIOBUTTON, so mode_chosen is
    // not called here.
    mixer_mode_radio_->SetValue(true);
    for (auto* radio :
         {mixer_mode_radio_, solo_mode_radio_, auto_mode_radio_, multiroom_mode_radio_})
        box->Add(radio, 0, wxALL, 5);
    return box;
}

wxSizer* MixerPanel::create_global_playback_group() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wx_text(_("Global Playback")));
    wxWindow* inside = box->GetStaticBox();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    global_play_pause_btn_ = new wxButton(inside, wxID_ANY, wx_text(_("Play All")));
    global_play_pause_btn_->SetToolTip(wx_text(_("Play/Pause all decks")));
    global_stop_btn_ = new wxButton(inside, wxID_ANY, wx_text(_("Stop All")));
    global_stop_btn_->SetToolTip(wx_text(_("Stop all decks and reset positions")));
    buttons->Add(global_play_pause_btn_, 0, wxALL, 5);
    buttons->Add(global_stop_btn_, 0, wxALL, 5);
    box->Add(buttons, 0);

    active_stream_cb_ = new wxCheckBox(inside, wxID_ANY, wx_text(_("Enable Livestream")));
    active_stream_cb_->SetName("Enable Livestream");
    box->Add(active_stream_cb_, 0, wxALL, 5);

    global_play_pause_btn_->Bind(wxEVT_BUTTON, forward_event(callbacks_.play_pause_all));
    global_stop_btn_->Bind(wxEVT_BUTTON, forward_event(callbacks_.stop_all));
    active_stream_cb_->Bind(wxEVT_CHECKBOX, forward_event(callbacks_.stream_toggled));
    return box;
}

wxSizer* MixerPanel::create_master_volume_group() {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, wx_text(_("Master Volume")));
    wxWindow* inside = box->GetStaticBox();
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    auto* text = new wxStaticText(inside, wxID_ANY, wx_text(_("Master Volume")));
    // The text "80%" matches the slider's starting value of 80 in its 0 to 100 range; changing one
    // start value means changing the other.
    master_volume_value_label_ = new wxStaticText(inside, wxID_ANY, "80%");
    header->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    header->AddStretchSpacer();
    header->Add(master_volume_value_label_, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(header, 0, wxEXPAND | wxALL, 5);

    master_volume_slider_ = new wxSlider(inside, wxID_ANY, 80, 0, 100);
    name_from_label(master_volume_slider_, text);
    box->Add(master_volume_slider_, 0, wxEXPAND | wxALL, 5);
    // The slider's event goes to master_volume_moved; the value text is not touched here but only
    // through set_master_volume_value_label.
    master_volume_slider_->Bind(wxEVT_SLIDER, forward_event(callbacks_.master_volume_moved));
    return box;
}

// Compares the text against the four MODE_ constants, so any other mode text gives null.
wxRadioButton* MixerPanel::mode_radio(std::string_view mode) const {
    if (mode == MODE_MIXER)
        return mixer_mode_radio_;
    if (mode == MODE_SOLO)
        return solo_mode_radio_;
    if (mode == MODE_AUTOMATIC)
        return auto_mode_radio_;
    if (mode == MODE_MULTIROOM)
        return multiroom_mode_radio_;
    return nullptr;
}

wxRadioButton* MixerPanel::current_mode_radio() const {
    for (wxRadioButton* radio :
         {mixer_mode_radio_, solo_mode_radio_, auto_mode_radio_, multiroom_mode_radio_}) {
        // The first checked button in this order is returned; the fallback to the mixer button
        // keeps the result non-null when none is checked.
        if (radio->GetValue())
            return radio;
    }
    return mixer_mode_radio_;
}

bool MixerPanel::is_mode_radio(const wxWindow* window) const {
    return window != nullptr && (window == mixer_mode_radio_ || window == solo_mode_radio_ ||
                                 window == auto_mode_radio_ || window == multiroom_mode_radio_);
}

void MixerPanel::select_mode(std::string_view mode) {
    // An unknown mode changes nothing and leaves the current selection as it is.
    if (wxRadioButton* radio = mode_radio(mode))
        radio->SetValue(true);
}

void MixerPanel::show_any_playing(bool any_playing) {
    set_label_if_changed(global_play_pause_btn_,
                         any_playing ? wx_text(_("Pause All")) : wx_text(_("Play All")));
}

void MixerPanel::set_master_volume_value_label(int percent) {
    // Formats, for example, 65 as "65%"; the doubled percent sign writes a literal one.
    set_label_if_changed(master_volume_value_label_, wxString::Format("%d%%", percent));
}

}  // namespace tarvio
