// The accelerator of a label ("&Effect Chains": Alt+E) moves the focus to
// the control it labels. Windows does this by itself for the next control
// in tab order; GTK needs the label's mnemonic widget, set here.
//
// Threads: user-interface thread only.
#pragma once

class wxStaticText;
class wxWindow;

namespace tarvio {

/// Makes the accelerator of `label` focus `target`. Ignored for null.
void set_label_mnemonic_target(wxStaticText* label, wxWindow* target);

}  // namespace tarvio
