// The plug-in page of one effect chain in the effects dialog: the chain's
// plug-in slots as a list, the buttons that add, remove, move, switch them
// and open their editors, and the selected plug-in's parameters.
//
// Threads: user-interface thread only.
#pragma once

#include <wx/panel.h>

namespace tarvio {

class EffectChain;
class PluginEditorWindows;

class PluginChainPage : public wxPanel {
  public:
    /// `chain_name` is "Master" (translated) or the deck's name; `editors`
    /// belongs to the dialog and outlives the page.
    PluginChainPage(wxWindow* parent, EffectChain& chain, const wxString& chain_name,
                    PluginEditorWindows& editors);

  private:
    EffectChain& chain_;
    const wxString chain_name_;
    PluginEditorWindows& editors_;
};

}  // namespace tarvio
