// The size a dialog opens at: what its controls need (Fit), but never less
// than a given minimum, which also becomes the smallest size the user can
// drag it to.
//
// Threads: the user-interface thread only.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

namespace tarvio {

/// Fits `window` to its controls, enlarges it to at least `minimum` and
/// makes that size its minimum.
void fit_with_minimum(wxWindow& window, const wxSize& minimum);

}  // namespace tarvio
