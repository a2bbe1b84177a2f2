// The text a screen reader reads as a slider's value ("+3 dB" rather than
// the bare position 3). On GTK the slider's accessible object answers the
// AT-SPI value text (Value.Text) with it, the form that screen readers
// prefer to the number when a control gives one; the position stays the
// slider's numeric value, so stepping and range are unchanged. On Windows
// the slider's own accessible object reports the formatted value (see
// slider_value_accessibility.h), and elsewhere this does nothing.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/string.h>

class wxSlider;

namespace tarvio {

/// Sets the value text of `slider` (ignored for null). Call it again
/// whenever the slider moves, before the screen reader asks.
void set_slider_value_text(wxSlider* slider, const wxString& text);

/// The value text set last (empty when none). For tests and diagnostics.
wxString get_slider_value_text(wxSlider* slider);

}  // namespace tarvio
