// The mixer panel of the main window: the "Operating Mode" radio group, the
// "Global Playback" buttons with the livestream check box and the "Master
// Volume" slider, in a row of three boxed groups. The builder stores the
// controls as fields of the window and binds them to its handlers.
//
// Threads: user-interface thread only.
#pragma once

class wxSizer;
class wxWindow;

namespace tarvio {

class MainFrame;

/// Builds the panel's controls as children of `parent`; returns their sizer.
wxSizer* create_mixer_panel(MainFrame& owner, wxWindow* parent);

}  // namespace tarvio
