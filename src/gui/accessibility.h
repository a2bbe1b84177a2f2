// The user interface's accessibility layer: every control that the program
// names for screen readers is named through these functions, never through
// wxWindow::SetName or SetLabel, which wxGTK does not pass on to screen
// readers. The platform forms (ATK on GTK, a wxAccessible on Windows,
// NSAccessibility on macOS) live in qivwxcontrols/accessible_naming, which
// this header brings in:
//   set_accessible_name, set_accessible_description,
//   set_accessible_labelled_by, accessible_name_from_label,
//   get_accessible_name.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/string.h>

#include "qivwxcontrols/accessible_naming.h"

class wxWindow;

namespace tarvio {

/// Names `control` after the label shown for it (the label's text without
/// mnemonic ampersand and trailing colon: "&Volume:" reads "Volume") and
/// records the label relation both ways.
void name_from_label(wxWindow* control, wxWindow* label);

/// Names the outer toolkit object of `window` itself (on GTK the scrolled
/// pane around a list), which set_accessible_name passes by for the
/// focusable object inside; the toolkit reports that pane as focusable.
void set_outer_accessible_name(wxWindow* window, const wxString& name);

/// Gives `window` its screen-reader name and, when not empty, description.
/// The wx window name is set to the same text, so the program can find the
/// window by it.
void set_accessible(wxWindow* window, const wxString& name,
                    const wxString& description = wxString());

}  // namespace tarvio
