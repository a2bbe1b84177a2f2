// The toolkit's own start-up cost, for comparison with tarvio's: a bare wx
// application that shows one frame of the same size, prints the same line
// on its first idle event and closes.
#include <iostream>

#include <wx/app.h>
#include <wx/frame.h>

namespace {

class BareApp : public wxApp {
  public:
    bool OnInit() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Bare frame", wxDefaultPosition, wxSize(1200, 800));
        frame_->Show();
        Bind(wxEVT_IDLE, &BareApp::on_idle, this);
        return true;
    }

  private:
    void on_idle(wxIdleEvent& event) {
        event.Skip();
        Unbind(wxEVT_IDLE, &BareApp::on_idle, this);
        std::cout << "tarvio: first idle" << std::endl;
        frame_->Close();
    }

    wxFrame* frame_ = nullptr;
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
