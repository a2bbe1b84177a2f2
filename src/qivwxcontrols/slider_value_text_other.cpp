// Slider value texts outside GTK: Windows reports the formatted value
// through the slider's accessible object, set up by
// attach_slider_value_accessibility; nothing to do here.
#include "qivwxcontrols/slider_value_text.h"

#ifndef __WXGTK__

namespace tarvio {

void set_slider_value_text(wxSlider* /*slider*/, const wxString& /*text*/) {}

wxString get_slider_value_text(wxSlider* /*slider*/) {
    return {};
}

}  // namespace tarvio

#endif  // !__WXGTK__
