/*
 * Reports the white-space accessibility role for this value label on Windows, whatever child id is
 * asked about.
 */
#include "qivwxcontrols/value_display_accessible.h"

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY

namespace tarvio {

wxAccStatus ValueDisplayAccessible::GetRole(int child_id, wxAccRole* role) {
    (void)child_id;
    *role = wxROLE_SYSTEM_WHITESPACE;
    return wxACC_OK;
}

}  // namespace tarvio

#endif  // __WXMSW__ && wxUSE_ACCESSIBILITY
