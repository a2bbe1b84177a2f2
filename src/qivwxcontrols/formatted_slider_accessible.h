// FormattedSliderAccessible (Windows only): makes a slider report its value
// as the formatted text shown beside it (a gain with sign and unit, a delay
// in milliseconds) instead of the percentage of its travel that Windows
// reports by default. Name, role and state stay the platform's own (or the
// name given through the accessible naming functions).
//
// Threads: user-interface thread only.
#pragma once

#include <wx/defs.h>

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY

#include <functional>

#include <wx/slider.h>

#include "qivwxcontrols/named_accessible.h"

namespace tarvio {

class FormattedSliderAccessible : public NamedAccessible {
  public:
    using Formatter = std::function<wxString(int)>;

    FormattedSliderAccessible(wxSlider* slider, Formatter fmt_func)
        : NamedAccessible(slider), _slider(slider), _fmt_func(std::move(fmt_func)) {}

    wxAccStatus GetValue(int child_id, wxString* value) override;

  private:
    wxSlider* _slider;
    Formatter _fmt_func;
};

}  // namespace tarvio

#endif  // __WXMSW__ && wxUSE_ACCESSIBILITY
