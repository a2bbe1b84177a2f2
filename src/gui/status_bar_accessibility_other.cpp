// Status bar accessibility where the toolkit's own status bar already
// reaches screen readers: nothing to add.
#include "gui/status_bar_accessibility.h"

#ifndef __WXGTK__

namespace tarvio::status_bar_accessibility {

bool needs_field_texts() {
    return false;
}

void expose_as_status_bar(wxWindow* /*bar*/) {}

void hide_from_sight(wxWindow* /*label*/) {}

}  // namespace tarvio::status_bar_accessibility

#endif
