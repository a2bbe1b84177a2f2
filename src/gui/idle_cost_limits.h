// IdleCostLimits: keeps the toolkit's own work per turn of the event loop
// and per repaint down to what the window needs, so that the position timer's
// four refreshes a second cost little more than the controls they change.
//
// - Update-interface events go only to windows that ask for them
//   (wxWS_EX_PROCESS_UI_UPDATES). The program binds no wxEVT_UPDATE_UI
//   handler; without this the toolkit sends one such event, propagated up to
//   the frame, for every window and every menu item on each idle pass.
// - The windows between the frame and a control refreshed by the timer get
//   the system background style. They handle no erase event, so the toolkit
//   draws the same background either way; the erase style only made it build
//   a device context (with a theme font lookup) for every one of them on
//   every repaint of the control.
//
// Threads: the user-interface thread only.
#pragma once

#include <initializer_list>

class wxWindow;

namespace tarvio {

class IdleCostLimits {
  public:
    /// Applies both limits; `refreshed` are the controls the timer changes.
    /// Their parents up to the top-level window lose the erase style, the
    /// controls themselves keep theirs.
    static void apply(std::initializer_list<wxWindow*> refreshed);

    /// The parents of `control`, up to and with its top-level window, that
    /// still have the erase background style get the system one.
    static void skip_unhandled_erase_above(wxWindow& control);
};

}  // namespace tarvio
