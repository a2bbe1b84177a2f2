// ValueDisplayAccessible (Windows only): gives the static text that shows a
// slider's value beside it the white-space role, so a screen reader that
// gathers a dialog's static texts into its description (NVDA does) leaves
// these purely visual labels out. Everything else stays the platform's.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/defs.h>

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY

#include "qivwxcontrols/named_accessible.h"

namespace tarvio {

class ValueDisplayAccessible : public NamedAccessible {
  public:
    explicit ValueDisplayAccessible(wxWindow* window) : NamedAccessible(window) {}

    wxAccStatus GetRole(int child_id, wxAccRole* role) override;
};

}  // namespace tarvio

#endif  // __WXMSW__ && wxUSE_ACCESSIBILITY
