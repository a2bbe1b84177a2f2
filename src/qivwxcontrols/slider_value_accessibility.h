// Attaching the slider value accessibility objects: on Windows the slider
// reports the formatted value text and the value label beside it is hidden
// from the dialog's description; on other systems both widgets keep the
// platform's behaviour and this does nothing.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>

#include <wx/string.h>

class wxSlider;
class wxWindow;

namespace tarvio {

/// `fmt_func` turns the slider's value into the text shown beside it.
void attach_slider_value_accessibility(wxSlider* slider, wxWindow* value_label,
                                       std::function<wxString(int)> fmt_func);

}  // namespace tarvio
