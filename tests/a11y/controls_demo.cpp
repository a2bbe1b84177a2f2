// A small program that shows each accessible control once, for the
// screen-reader tests (test_controls_a11y.py reads it through AT-SPI and
// drives it with keys). It reports the check events it receives on standard
// output, one line each: "checked <row> <0|1>".
#include <cstdio>
#include <memory>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/wx.h>

#include "qivwxcontrols/accessible_listbook.h"
#include "qivwxcontrols/accessible_spin_ctrl.h"
#include "qivwxcontrols/universal_list_ctrl.h"

namespace {

using tarvio::AccessibleListbook;
using tarvio::AccessibleSpinCtrl;
using tarvio::UniversalListCtrl;

class DemoFrame : public wxFrame {
  public:
    DemoFrame() : wxFrame(nullptr, wxID_ANY, "Accessible controls demo") {
        auto* panel = new wxPanel(this);
        auto* sizer = new wxBoxSizer(wxVERTICAL);

        _list = std::make_unique<UniversalListCtrl>(
            panel, wxSize(400, 140), wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, true);
        _list->SetAccessibleName("Deck Selection");
        _list->InsertColumn(0, "Play", 80, true);
        _list->InsertColumn(1, "Status", 80);
        _list->InsertColumn(2, "Deck");
        for (int deck = 1; deck <= 3; ++deck) {
            _list->AppendRow({false, "", wxString::Format("Deck %d", deck)}, deck);
        }
        _list->Bind(UniversalListCtrl::EVT_ITEM_CHECKED, [](wxListEvent& event) {
            std::printf("checked %ld %d\n", event.GetIndex(), event.IsChecked() ? 1 : 0);
            std::fflush(stdout);
        });
        sizer->Add(_list->GetControl(), 0, wxEXPAND | wxALL, 5);

        auto* toggle = new wxButton(panel, wxID_ANY, "Toggle Deck 2");
        toggle->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent&) { _list->SetChecked(1, !_list->IsChecked(1)); });
        sizer->Add(toggle, 0, wxALL, 5);

        auto* spin =
            new AccessibleSpinCtrl(panel, "Crossfade Duration (seconds):", 2.0, 0.5, 10.0, 0.1);
        sizer->Add(spin, 0, wxEXPAND);
        sizer->Add(new wxButton(panel, wxID_ANY, "After Spin"), 0, wxALL, 5);

        auto* book = new AccessibleListbook(panel, wxID_ANY, wxDefaultPosition, wxSize(400, 160));
        for (const char* name : {"General", "Audio", "Recording"}) {
            auto* page = new wxPanel(book->GetPageArea());
            auto* page_sizer = new wxBoxSizer(wxVERTICAL);
            page_sizer->Add(new wxButton(page, wxID_ANY, wxString(name) + " page button"));
            page->SetSizer(page_sizer);
            book->AddPage(page, name);
        }
        sizer->Add(book, 1, wxEXPAND | wxALL, 5);

        panel->SetSizer(sizer);
        SetClientSize(wxSize(460, 560));
    }

  private:
    std::unique_ptr<UniversalListCtrl> _list;
};

class DemoApp : public wxApp {
  public:
    bool OnInit() override {
        auto* frame = new DemoFrame();
        frame->Show();
        std::printf("ready\n");
        std::fflush(stdout);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(DemoApp);
