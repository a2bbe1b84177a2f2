// A small program that shows the master chain's plug-in page in a frame
// for test_plugin_page_a11y.py, which reads it through AT-SPI: two slots
// ("Tarvio Gain" from TarvioTestEffects, then "Tarvio Quiet" from
// TarvioTestPanel), the first one selected with its parameters shown.
// Prints "ready" once the page is built.
#include <cstdio>
#include <memory>

#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/wx.h>

#include "audio/effects/effect_chain.h"
#include "gui/effects/plugin_chain_page.h"
#include "gui/effects/plugin_editor_windows.h"
#include "audio/plugins/test_bundles.h"

namespace {

class PluginPageDemoApp : public wxApp {
  public:
    bool OnInit() override {
        chain_ = std::make_unique<tarvio::EffectChain>();
        editors_ = std::make_unique<tarvio::PluginEditorWindows>();
        for (const auto& [module, name] :
             {std::pair{"TarvioTestEffects", "Tarvio Gain"}, {"TarvioTestPanel", "Tarvio Quiet"}}) {
            if (const auto error = chain_->add_vst(tarvio::test::test_bundle(module), name)) {
                std::fprintf(stderr, "%s\n", error->c_str());
                return false;
            }
        }
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Plug-in page demo");
        auto* page = new tarvio::PluginChainPage(frame, *chain_, "Master", *editors_);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(page, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetSize(800, 600);
        page->plugin_list()->SetSelection(0);
        page->_on_select();
        frame->Show();
        std::printf("ready\n");
        std::fflush(stdout);
        return true;
    }
    int OnExit() override {
        editors_.reset();
        chain_.reset();
        return wxApp::OnExit();
    }

  private:
    std::unique_ptr<tarvio::EffectChain> chain_;
    std::unique_ptr<tarvio::PluginEditorWindows> editors_;
};

}  // namespace

wxIMPLEMENT_APP(PluginPageDemoApp);
