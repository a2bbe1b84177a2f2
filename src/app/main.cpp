// Entry point of the tarvio executable.
#include <wx/wx.h>

namespace {

class TarvioApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Tarvio Audio Player v0.7.5");
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(TarvioApp);
