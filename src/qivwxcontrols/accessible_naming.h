// Accessible naming: the names, descriptions and label relations that a
// screen reader reads for a window. wxGTK does not pass SetName or SetLabel
// on to the accessibility toolkit, so these functions set them on the
// platform's accessible object directly: ATK on GTK (on the widget that
// takes the keyboard focus, for a data-view list its tree view), a small
// wxAccessible on Windows, the NSAccessibility label on macOS.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace tarvio {

/// The text a screen reader should read for a control labelled `label`:
/// mnemonic ampersands removed ("&&" stays one "&"), surrounding blanks and
/// one trailing colon dropped ("Cate&gories:" gives "Categories").
wxString accessible_name_from_label(const wxString& label);

/// Sets the name a screen reader reads for `window`. Ignored for null.
void set_accessible_name(wxWindow* window, const wxString& name);

/// Sets the description a screen reader reads after the name.
void set_accessible_description(wxWindow* window, const wxString& description);

/// Records that `label` labels `window` (and that `label` is the label for
/// it), so a screen reader can find one from the other. Ignored for null.
void set_accessible_labelled_by(wxWindow* window, wxWindow* label);

/// The name as the platform's accessible object reports it now (empty when
/// it has none). For tests and diagnostics.
wxString get_accessible_name(wxWindow* window);

}  // namespace tarvio
