#include "gui/main_frame.h"

#include <string>

#include "config/defaults.h"

namespace tarvio {

MainFrame::MainFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(std::string(APP_NAME) + " v" + APP_VERSION),
              wxDefaultPosition, wxSize(1200, 800)) {}

}  // namespace tarvio
