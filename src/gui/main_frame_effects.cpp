// MainFrame: the effects dialog, one modeless window at a time.
#include "gui/effects/effects_dialog.h"
#include "gui/main_frame.h"
#include "gui/theme_manager.h"

namespace tarvio {

void MainFrame::_on_show_effects_dialog(wxCommandEvent& /*event*/) {
    if (_effects_dialog != nullptr) {
        _effects_dialog->Raise();
        _effects_dialog->SetFocus();
        return;
    }
    _effects_dialog =
        new EffectsDialog(this, *mixer, theme_manager.get(), [this] { _effects_dialog = nullptr; });
    _effects_dialog->Show();
}

}  // namespace tarvio
