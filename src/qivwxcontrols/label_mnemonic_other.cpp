// Label accelerators outside GTK: the platform moves the focus to the next
// control in tab order, which the caller creates right after the label.
#include "qivwxcontrols/label_mnemonic.h"

#ifndef __WXGTK__

namespace tarvio {

void set_label_mnemonic_target(wxStaticText* /*label*/, wxWindow* /*target*/) {}

}  // namespace tarvio

#endif  // !__WXGTK__
