// MainFrame: the program's one top-level window. For now a plain frame
// with the program's name and version in its title; closing it ends the
// event loop and so the program. The deck list, panels, menus and the core
// objects the window owns are built into this class later.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/frame.h>

namespace tarvio {

class MainFrame : public wxFrame {
  public:
    MainFrame();
};

}  // namespace tarvio
