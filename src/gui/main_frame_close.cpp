// MainFrame: the view toggles (status bar, theme) and the close sequence
// that ends the program in a fixed order.
#include <wx/menuitem.h>
#include <wx/statusbr.h>

#include "audio/core/audio_core.h"
#include "config/config_manager.h"
#include "gui/effects/effects_dialog.h"
#include "gui/main_frame.h"
#include "gui/output_device_notices.h"
#include "gui/show_journal.h"
#include "gui/theme_manager.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

void MainFrame::_apply_current_theme() {
    if (!theme_manager)
        return;
    // Nothing to repaint when every control has these colours already (the
    // call posted at start-up, after the window took them before it showed).
    if (!theme_manager->apply_theme(this))
        return;
    Refresh();
    Update();
}

void MainFrame::_on_theme_changed(const std::string& /*theme*/) {
    _apply_current_theme();
    _announce(theme_manager->current_theme() == "dark" ? _("Dark theme active")
                                                       : _("Light theme active"));
}

void MainFrame::_on_toggle_theme(wxCommandEvent& /*event*/) {
    theme_manager->toggle_theme();
}

void MainFrame::_on_toggle_statusbar(wxCommandEvent& /*event*/) {
    const bool show = statusbar_item && statusbar_item->IsChecked();
    statusbar->Show(show);
    _speak(show ? _("Status bar visible") : _("Status bar not visible"));
    Layout();
}

void MainFrame::_on_exit(wxCommandEvent& /*event*/) {
    Close();
}

void MainFrame::_on_close(wxCloseEvent& event) {
    if (event.CanVeto() && !_check_unsaved_changes()) {
        event.Veto();
        return;
    }
    _position_timer.Stop();
    _sleep_timer.Stop();
    // The effects dialog goes first: its pages edit the core's chains.
    if (_effects_dialog != nullptr)
        _effects_dialog->Close(true);
    const wxSize size = GetSize();
    config_manager->set("UI", "window_width", size.GetWidth());
    config_manager->set("UI", "window_height", size.GetHeight());
    config_manager->save();
    // A close without questions (a signal) keeps unsaved changes for the
    // next start.
    if (show_journal_)
        show_journal_->finish(!event.CanVeto() && _project_modified);
    shut_down_core();
    event.Skip();
}

void MainFrame::shut_down_core() {
    if (core_->is_shut_down())
        return;
    _position_timer.Stop();
    _sleep_timer.Stop();
    // The device listing posts nothing from here on.
    if (device_list_worker_.joinable())
        device_list_worker_.join();
    if (output_notices_)
        output_notices_->disconnect();
    core_->shutdown();
}

}  // namespace tarvio
