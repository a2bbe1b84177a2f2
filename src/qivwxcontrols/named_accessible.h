// NamedAccessible (Windows only): a wxAccessible that answers the name and
// description queries with texts given by the program and leaves every
// other query (role, state, value, children) to the platform's own object.
// The accessible naming functions attach it; the slider and value-label
// accessibility objects derive from it so that a named slider keeps its
// name.
//
// Threads: user-interface thread only (the screen reader's queries arrive
// there through the window's message loop).
#pragma once

#include <wx/defs.h>

#if defined(__WXMSW__) && wxUSE_ACCESSIBILITY

#include <wx/access.h>
#include <wx/string.h>

namespace tarvio {

class NamedAccessible : public wxAccessible {
  public:
    explicit NamedAccessible(wxWindow* window) : wxAccessible(window) {}

    void set_name(const wxString& name) { _name = name; }
    void set_description(const wxString& description) { _description = description; }
    const wxString& name() const { return _name; }
    const wxString& description() const { return _description; }

    wxAccStatus GetName(int child_id, wxString* name) override;
    wxAccStatus GetDescription(int child_id, wxString* description) override;

  private:
    wxString _name;
    wxString _description;
};

/// The window's NamedAccessible, attached first when it has none (an
/// accessible object of another kind is replaced).
NamedAccessible* named_accessible_of(wxWindow* window);

}  // namespace tarvio

#endif  // __WXMSW__ && wxUSE_ACCESSIBILITY
