/*
 * Limits idle and repaint work: update-interface events go only to windows that ask for them, and
 * each refreshed control's parents lose the erase background style.
 */
#include "gui/idle_cost_limits.h"

#include <wx/event.h>
#include <wx/window.h>

namespace tarvio {

void IdleCostLimits::apply(std::initializer_list<wxWindow*> refreshed) {
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    for (wxWindow* control : refreshed)
        if (control)
            skip_unhandled_erase_above(*control);
}

void IdleCostLimits::skip_unhandled_erase_above(wxWindow& control) {
    for (wxWindow* window = control.GetParent(); window; window = window->GetParent()) {
        if (window->GetBackgroundStyle() == wxBG_STYLE_ERASE)
            window->SetBackgroundStyle(wxBG_STYLE_SYSTEM);
        // Checked after the style change, so the top-level window itself is included.
        if (window->IsTopLevel())
            break;
    }
}

}  // namespace tarvio
