/*
 * Raises the main window for each request from a second start, then queues the request and works
 * through the queue on the user-interface thread whenever no modal dialog is open. The object is
 * its own timer, retrying after kDialogWait while a dialog stays open.
 */
#include "app/second_start.h"

#include <utility>

#include <wx/msgdlg.h>

#include "app/project_file_check.h"
#include "gui/main_frame.h"
#include "gui/modal_dialog_registry.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

SecondStart::SecondStart(MainFrame& frame, ModalDialogRegistry& dialogs)
    : frame_(frame), window_(&frame), dialogs_(dialogs) {}

bool SecondStart::window_alive_() const {
    return window_ && !window_->IsBeingDeleted();
}

void SecondStart::handle(InstanceChannel::Request request) {
    raise_window_();
    // Queued rather than run at once, so requests arriving while a dialog is open keep their
    // order.
    pending_.push_back(std::move(request));
    run_pending_();
}

void SecondStart::Notify() {
    run_pending_();
}

void SecondStart::raise_window_() {
    if (!window_alive_())
        return;
    if (frame_.IsIconized())
        frame_.Iconize(false);
    frame_.Show();
    frame_.Raise();
}

void SecondStart::run_pending_() {
    // A closing program opens nothing more.
    if (!window_alive_() || dialogs_.ending()) {
        pending_.clear();
        return;
    }
    if (dialogs_.open_count() > 0) {
        // The timer fires once; each retry that still finds a dialog starts it again, so the queue
        // is polled until the dialogs close.
        if (!IsRunning())
            StartOnce(static_cast<int>(kDialogWait.count()));
        return;
    }
    while (!pending_.empty()) {
        const auto request = std::move(pending_.front());
        pending_.pop_front();
        // A request without a project only asked for the window, which handle() has already
        // raised.
        if (!request.project)
            continue;
        const std::string& path = *request.project;
        get_logger("main")->info("Project handed over by a second start: {}", path);
        if (const auto problem = ProjectFileCheck::problem(path)) {
            wxMessageBox(wxString::FromUTF8(*problem), wxString::FromUTF8(_("Error")),
                         wxOK | wxICON_ERROR, &frame_);
            // A rejected path shows its error, and the queue goes on with the next request.
            continue;
        }
        frame_.open_project_from_second_start(path);
    }
}

}  // namespace tarvio
