// The toolkit's own cost for the main window's controls, for comparison with
// tarvio's start-up: a frame of the same size holding the window's three
// panels (built by the window's own panel classes, with no program behind
// them), the deck list filled with one row per deck, and a status bar of
// three fields. No settings, audio, commands, menu bar or theme. It prints
// the same line as tarvio on its first idle event and closes. The deck count
// is the first argument (10 when absent). With TARVIO_STARTUP_TRACE set it
// marks the same steps as tarvio, for a side-by-side trace.
#include <cstdlib>
#include <iostream>
#include <utility>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/statusbr.h>

#include "gui/panels/active_deck_panel.h"
#include "gui/panels/deck_list_panel.h"
#include "gui/panels/level_bar.h"
#include "gui/panels/mixer_panel.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "utils/startup_trace.h"

namespace {

class ControlsApp : public wxApp {
  public:
    bool OnInit() override {
        tarvio::StartupTrace::mark("toolkit up: OnInit");
        const int decks = argc > 1 ? std::atoi(argv[1].utf8_str()) : 10;
        frame_ =
            new wxFrame(nullptr, wxID_ANY, "Window controls", wxDefaultPosition, wxSize(1200, 800));
        tarvio::StartupTrace::mark("window: frame made");
        build_panels(decks);
        tarvio::StartupTrace::mark("window: panels made");
        auto* status = frame_->CreateStatusBar(3);
        const int widths[] = {-2, -2, -1};
        status->SetStatusWidths(3, widths);
        status->SetStatusText("Ready", 0);
        status->SetStatusText("Mode: Mixer", 1);
        status->SetStatusText("Master: 80%", 2);
        tarvio::StartupTrace::mark("main window built");
        frame_->Show();
        tarvio::StartupTrace::mark("main window shown");
        Bind(wxEVT_IDLE, &ControlsApp::on_idle, this);
        return true;
    }

  private:
    void build_panels(int decks) {
        auto* panel = new wxPanel(frame_, wxID_ANY);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new tarvio::MixerPanel(panel, {}), 0, wxEXPAND | wxALL, 5);
        column->Add(new wxStaticLine(panel, wxID_ANY), 0, wxEXPAND | wxALL, 5);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* deck_list = new tarvio::DeckListPanel(panel, false, {});
        row->Add(deck_list, 5, wxEXPAND | wxALL, 5);
        tarvio::ActiveDeckPanel::Callbacks active;
        active.level_bar_paint = [](wxPaintEvent& event) {
            // As the window paints it.
            auto* bar = static_cast<tarvio::LevelBar*>(event.GetEventObject());
            wxAutoBufferedPaintDC dc(bar);
            bar->paint(dc, bar->GetClientSize());
        };
        row->Add(new tarvio::ActiveDeckPanel(panel, std::move(active)), 7, wxEXPAND | wxALL, 5);
        column->Add(row, 1, wxEXPAND | wxALL, 5);
        panel->SetSizer(column);

        tarvio::UniversalListCtrl& list = deck_list->list();
        for (int deck = 1; deck <= decks; ++deck)
            list.Append({wxVariant(false), wxVariant(wxString("Empty")),
                         wxVariant(wxString::Format("Deck %d", deck)), wxVariant(wxString("")),
                         wxVariant(wxString("Main"))});
        if (list.GetItemCount() > 0)
            list.SelectRow(0);
    }

    void on_idle(wxIdleEvent& event) {
        event.Skip();
        Unbind(wxEVT_IDLE, &ControlsApp::on_idle, this);
        tarvio::StartupTrace::mark("first idle");
        std::cout << "tarvio: first idle" << std::endl;
        frame_->Close();
    }

    wxFrame* frame_ = nullptr;
};

}  // namespace

wxIMPLEMENT_APP(ControlsApp);
