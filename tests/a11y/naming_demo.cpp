// A small program that names one control of each kind through the
// accessibility layer (gui/accessibility.h), for test_naming_a11y.py, which
// reads the names, descriptions and label relations through AT-SPI.
#include <cstdio>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include "gui/accessibility.h"

namespace {

using tarvio::name_from_label;
using tarvio::set_accessible;

class NamingFrame : public wxFrame {
  public:
    NamingFrame() : wxFrame(nullptr, wxID_ANY, "Accessibility layer demo") {
        auto* panel = new wxPanel(this);
        auto* grid = new wxFlexGridSizer(2, 5, 5);

        // Controls named after the label before them. The labels are created
        // after their controls so that wx's own label guess cannot help.
        auto labelled = [&](wxWindow* control, const wxString& label_text) {
            auto* label = new wxStaticText(panel, wxID_ANY, label_text);
            name_from_label(control, label);
            grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(control, 1, wxEXPAND);
        };
        labelled(new wxSlider(panel, wxID_ANY, 80, 0, 100), "&Volume:");
        auto* device = new wxChoice(panel, wxID_ANY);
        device->Append("Default");
        device->SetSelection(0);
        labelled(device, "Output device:");
        labelled(new wxComboBox(panel, wxID_ANY, "mixer"), "Mode:");
        labelled(new wxSpinCtrl(panel, wxID_ANY, "10"), "Deck &count:");
        labelled(new wxSpinCtrlDouble(panel, wxID_ANY, "0.5"), "Fade (seconds):");
        labelled(
            new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 50), wxTE_MULTILINE),
            "Notes:");
        labelled(new wxTextCtrl(panel, wxID_ANY, "Deck 1"), "Name:");

        // Controls named and described directly.
        auto* files = new wxListBox(panel, wxID_ANY);
        files->Append("show.tvpj");
        set_accessible(files, "Recent files", "Projects opened lately");
        grid->Add(new wxStaticText(panel, wxID_ANY, ""));
        grid->Add(files, 1, wxEXPAND);

        auto* effects = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 80));
        effects->AppendTextColumn("Effect");
        set_accessible(effects, "Effects", "Effects of the master chain");
        grid->Add(new wxStaticText(panel, wxID_ANY, ""));
        grid->Add(effects, 1, wxEXPAND);

        auto* play = new wxButton(panel, wxID_ANY, "Play All");
        set_accessible(play, "Play All", "Play/Pause all decks");
        grid->Add(new wxStaticText(panel, wxID_ANY, ""));
        grid->Add(play);

        auto* mute = new wxCheckBox(panel, wxID_ANY, "Mute");
        set_accessible(mute, "Mute deck");
        grid->Add(new wxStaticText(panel, wxID_ANY, ""));
        grid->Add(mute);

        auto* group = new wxPanel(panel, wxID_ANY, wxDefaultPosition, wxSize(40, 20));
        set_accessible(group, "Deck Selection");
        grid->Add(new wxStaticText(panel, wxID_ANY, ""));
        grid->Add(group);

        panel->SetSizer(grid);
        SetClientSize(wxSize(420, 560));
    }
};

class NamingApp : public wxApp {
  public:
    bool OnInit() override {
        (new NamingFrame())->Show();
        std::printf("ready\n");
        std::fflush(stdout);
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(NamingApp);
