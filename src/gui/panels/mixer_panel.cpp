#include "gui/panels/mixer_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "config/defaults.h"
#include "gui/accessibility.h"
#include "gui/main_frame.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// A radio button labelled with its text, a tab and its key; the screen
// reader gets the text alone.
wxRadioButton* mode_radio(MainFrame& owner, wxWindow* parent, const std::string& text,
                          const char* key, const char* mode, long style = 0) {
    auto* radio = new wxRadioButton(parent, wxID_ANY, wx_text(text + "\t" + key), wxDefaultPosition,
                                    wxDefaultSize, style);
    set_accessible_name(radio, accessible_name_from_label(wx_text(text)));
    radio->Bind(wxEVT_RADIOBUTTON, [&owner, mode](wxCommandEvent&) { owner._set_mode(mode); });
    return radio;
}

wxSizer* create_mode_group(MainFrame& owner, wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Operating Mode")));
    wxWindow* inside = box->GetStaticBox();
    owner.mixer_mode_radio =
        mode_radio(owner, inside, _("Mixer Mode"), "F3", MODE_MIXER, wxRB_GROUP);
    owner.solo_mode_radio = mode_radio(owner, inside, _("Solo Mode"), "F4", MODE_SOLO);
    owner.auto_mode_radio = mode_radio(owner, inside, _("Automatic Mode"), "F5", MODE_AUTOMATIC);
    owner.multiroom_mode_radio =
        mode_radio(owner, inside, _("Multiroom Mode"), "F7", MODE_MULTIROOM);
    owner.mixer_mode_radio->SetValue(true);
    for (auto* radio : {owner.mixer_mode_radio, owner.solo_mode_radio, owner.auto_mode_radio,
                        owner.multiroom_mode_radio})
        box->Add(radio, 0, wxALL, 5);
    return box;
}

wxSizer* create_global_playback_group(MainFrame& owner, wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Global Playback")));
    wxWindow* inside = box->GetStaticBox();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    owner.global_play_pause_btn = new wxButton(inside, wxID_ANY, wx_text(_("Play All")));
    owner.global_play_pause_btn->SetToolTip(wx_text(_("Play/Pause all decks")));
    owner.global_stop_btn = new wxButton(inside, wxID_ANY, wx_text(_("Stop All")));
    owner.global_stop_btn->SetToolTip(wx_text(_("Stop all decks and reset positions")));
    buttons->Add(owner.global_play_pause_btn, 0, wxALL, 5);
    buttons->Add(owner.global_stop_btn, 0, wxALL, 5);
    box->Add(buttons, 0);

    const wxString livestream = wx_text(_("Enable Livestream"));
    owner.active_stream_cb = new wxCheckBox(inside, wxID_ANY, livestream);
    owner.active_stream_cb->SetName("Enable Livestream");
    box->Add(owner.active_stream_cb, 0, wxALL, 5);

    owner.global_play_pause_btn->Bind(wxEVT_BUTTON, &MainFrame::_on_global_play_pause, &owner);
    owner.global_stop_btn->Bind(wxEVT_BUTTON, &MainFrame::_on_global_stop, &owner);
    // The livestream check box is bound by the streaming commands.
    return box;
}

wxSizer* create_master_volume_group(MainFrame& owner, wxWindow* parent) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, wx_text(_("Master Volume")));
    wxWindow* inside = box->GetStaticBox();
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    const wxString label = wx_text(_("Master Volume"));
    auto* text = new wxStaticText(inside, wxID_ANY, label);
    owner.master_volume_value_label = new wxStaticText(inside, wxID_ANY, "80%");
    header->Add(text, 0, wxALIGN_CENTER_VERTICAL);
    header->AddStretchSpacer();
    header->Add(owner.master_volume_value_label, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(header, 0, wxEXPAND | wxALL, 5);

    owner.master_volume_slider = new wxSlider(inside, wxID_ANY, 80, 0, 100);
    name_from_label(owner.master_volume_slider, text);
    box->Add(owner.master_volume_slider, 0, wxEXPAND | wxALL, 5);
    owner.master_volume_slider->Bind(wxEVT_SLIDER, &MainFrame::_on_master_volume_change, &owner);
    return box;
}

}  // namespace

wxSizer* create_mixer_panel(MainFrame& owner, wxWindow* parent) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(create_mode_group(owner, parent), 0, wxEXPAND | wxALL, 5);
    row->Add(create_global_playback_group(owner, parent), 0, wxEXPAND | wxALL, 5);
    row->Add(create_master_volume_group(owner, parent), 1, wxEXPAND | wxALL, 5);
    return row;
}

}  // namespace tarvio
