/*
 * Builds one horizontal row of label, slider and value text inside the given sizer, with every
 * control parented to `parent`. It wires the slider so that each move refreshes the visible value
 * text and the value given to accessibility, and then calls the caller's handler. The controls are
 * returned so that callers can move them later.
 */
#include "gui/effects/slider_row.h"

#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "qivwxcontrols/accessible_naming.h"
#include "qivwxcontrols/slider_value_accessibility.h"
#include "qivwxcontrols/slider_value_text.h"

namespace tarvio {

SliderRow _make_slider(wxWindow* parent, wxSizer* sizer, const wxString& label, int min_value,
                       int max_value, int initial, const wxString& accessible_prefix,
                       std::function<wxString(int)> format, std::function<void(int)> on_change) {
    SliderRow row;
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    row.label = new wxStaticText(parent, wxID_ANY, label + ":", wxDefaultPosition, wxSize(120, -1));
    row.slider = new wxSlider(parent, wxID_ANY, initial, min_value, max_value);
    row.value_text = new wxStaticText(parent, wxID_ANY, format(initial), wxDefaultPosition,
                                      wxSize(70, -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    set_accessible_name(row.slider, accessible_prefix + ": " + label);
    attach_slider_value_accessibility(row.slider, row.value_text, format);
    // The accessible value starts from the same format as the visible text, so the two agree from
    // the start.
    set_slider_value_text(row.slider, format(initial));
    line->Add(row.label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    line->Add(row.slider, 1, wxALIGN_CENTER_VERTICAL);
    line->Add(row.value_text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    sizer->Add(line, 0, wxEXPAND | wxALL, 2);

    wxSlider* slider = row.slider;
    wxStaticText* value_text = row.value_text;
    // The handler holds raw control pointers and copies of format and on_change. It runs on user
    // moves, not on SetValue.
    slider->Bind(wxEVT_SLIDER, [slider, value_text, format, on_change](wxCommandEvent&) {
        const int position = slider->GetValue();
        const wxString shown = format(position);
        value_text->SetLabel(shown);
        set_slider_value_text(slider, shown);
        if (on_change)
            on_change(position);
    });
    return row;
}

}  // namespace tarvio
