// Updates of a control's text or value that touch the control only when
// the new one differs: a new label costs the toolkit a layout and a repaint
// and sends a screen-reader event, a new slider value a repaint and a value
// event. The window's refreshes (four a second while a deck plays) go
// through these.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/slider.h>
#include <wx/string.h>
#include <wx/window.h>

namespace tarvio {

inline void set_label_if_changed(wxWindow* window, const wxString& label) {
    if (window->GetLabel() != label)
        window->SetLabel(label);
}

inline void set_slider_if_changed(wxSlider* slider, int value) {
    if (slider->GetValue() != value)
        slider->SetValue(value);
}

}  // namespace tarvio
