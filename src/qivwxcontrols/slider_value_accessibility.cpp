/*
 * On Windows, the slider gets an accessible object that reports its value through fmt_func, and
 * the value label gets a ValueDisplayAccessible. On other systems the arguments are only
 * discarded. Either pointer may be null and is then skipped.
 */
#include "qivwxcontrols/slider_value_accessibility.h"

#include <wx/slider.h>

#include "qivwxcontrols/formatted_slider_accessible.h"
#include "qivwxcontrols/value_display_accessible.h"

namespace tarvio {

void attach_slider_value_accessibility(wxSlider* slider, wxWindow* value_label,
                                       std::function<wxString(int)> fmt_func) {
#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY
    if (slider != nullptr) {
        // Keep a name given earlier through the accessible naming functions.
        auto* previous = dynamic_cast<NamedAccessible*>(slider->GetAccessible());
        auto* accessible = new FormattedSliderAccessible(slider, std::move(fmt_func));
        if (previous != nullptr) {
            accessible->set_name(previous->name());
            accessible->set_description(previous->description());
        }
        slider->SetAccessible(accessible);
    }
    if (value_label != nullptr) {
        value_label->SetAccessible(new ValueDisplayAccessible(value_label));
    }
#else
    (void)slider;
    (void)value_label;
    (void)fmt_func;
#endif
}

}  // namespace tarvio
