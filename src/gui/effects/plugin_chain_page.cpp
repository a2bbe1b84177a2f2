#include "gui/effects/plugin_chain_page.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

namespace tarvio {

PluginChainPage::PluginChainPage(wxWindow* parent, EffectChain& chain, const wxString& chain_name,
                                 PluginEditorWindows& editors)
    : wxPanel(parent), chain_(chain), chain_name_(chain_name), editors_(editors) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, chain_name_), 0, wxALL, 10);
    SetSizer(sizer);
}

}  // namespace tarvio
