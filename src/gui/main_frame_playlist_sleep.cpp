// MainFrame: the M3U playlist commands and the sleep timer. The work is
// done by M3UPlaylistService and SleepTimer; these handlers hand over and
// show the sleep timer's dialog.
#include <optional>
#include <string>

#include <wx/defs.h>

#include "gui/dialogs/sleep_timer_dialog.h"
#include "gui/m3u_playlist_service.h"
#include "gui/main_frame.h"
#include "gui/sleep_timer.h"

namespace tarvio {

void MainFrame::_on_import_m3u(wxCommandEvent& /*event*/) {
    playlist_service_->import_m3u();
}

void MainFrame::_on_export_m3u(wxCommandEvent& /*event*/) {
    playlist_service_->export_m3u();
}

void MainFrame::_on_sleep_timer(wxCommandEvent& /*event*/) {
    SleepTimerDialog dialog(this, sleep_timer_->config(), _get_sleep_timer_remaining_seconds());
    if (dialog.ShowModal() == wxID_OK)
        _start_sleep_timer(dialog.GetTimerConfig());
    else if (dialog.WasTimerCancelled())
        _cancel_sleep_timer();
}

std::optional<double> MainFrame::_get_sleep_timer_remaining_seconds() const {
    if (!_sleep_timer.IsRunning())
        return std::nullopt;
    return sleep_timer_->remaining_seconds();
}

void MainFrame::_start_sleep_timer(const SleepTimerConfig& config) {
    sleep_timer_->start(config);
}

void MainFrame::_cancel_sleep_timer() {
    sleep_timer_->cancel();
}

void MainFrame::_on_sleep_timer_elapsed(wxTimerEvent& /*event*/) {
    sleep_timer_->elapsed();
}

void MainFrame::_execute_sleep_timer_action(const std::string& action) {
    sleep_timer_->execute_action(action);
}

bool MainFrame::_shutdown_computer() {
    return sleep_timer_->shutdown_computer();
}

}  // namespace tarvio
