/*
 * Fits the window to its controls, raises width and height separately to the minimum, and makes
 * the result the smallest allowed size.
 */
#include "gui/dialog_size.h"

#include <algorithm>

#include <wx/window.h>

namespace tarvio {

void fit_with_minimum(wxWindow& window, const wxSize& minimum) {
    window.Fit();
    wxSize size = window.GetSize();
    size.SetWidth(std::max(size.GetWidth(), minimum.GetWidth()));
    size.SetHeight(std::max(size.GetHeight(), minimum.GetHeight()));
    window.SetSize(size);
    window.SetMinSize(size);
}

}  // namespace tarvio
