/*
 * Reports the slider's current position as the formatter's text, whichever child is asked about,
 * and always succeeds.
 */
#include "qivwxcontrols/formatted_slider_accessible.h"

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY

namespace tarvio {

wxAccStatus FormattedSliderAccessible::GetValue(int child_id, wxString* value) {
    (void)child_id;
    *value = _fmt_func(_slider->GetValue());
    return wxACC_OK;
}

}  // namespace tarvio

#endif  // __WXMSW__ && wxUSE_ACCESSIBILITY
