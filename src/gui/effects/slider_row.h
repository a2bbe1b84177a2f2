// A labelled slider row of the effects dialog: a label ("Room Size:"), a
// horizontal slider and the slider's value as text beside it. Used by the
// built-in effects pages and by the plug-in parameter panel. The slider's
// accessible name is the given prefix, ": " and the label; the value text is
// what a screen reader should hear as the slider's value.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>

#include <wx/string.h>

class wxSizer;
class wxSlider;
class wxStaticText;
class wxWindow;

namespace tarvio {

struct SliderRow {
    wxStaticText* label = nullptr;
    wxSlider* slider = nullptr;
    wxStaticText* value_text = nullptr;
};

/// Adds one row to `sizer` (children of `parent`). `format` turns a
/// position into the shown text; `on_change` hears every new position,
/// after the value text has been updated.
SliderRow _make_slider(wxWindow* parent, wxSizer* sizer, const wxString& label, int min_value,
                       int max_value, int initial, const wxString& accessible_prefix,
                       std::function<wxString(int)> format, std::function<void(int)> on_change);

}  // namespace tarvio
