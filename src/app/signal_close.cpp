/*
 * Closes the program after a signal: run asks every open modal dialog to end and then closes the
 * main window. A grace timer closes it anyway if dialogs linger, and window_closed_ keeps the
 * close to a single one.
 */
#include "app/signal_close.h"

#include <wx/app.h>
#include <wx/window.h>

#include "gui/modal_dialog_registry.h"
#include "utils/logger.h"

namespace tarvio {

SignalClose::SignalClose(ModalDialogRegistry& dialogs) : dialogs_(dialogs) {
    grace_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (window_closed_)
            return;
        get_logger("main")->error("{} dialog(s) still open after {} ms: closing all the same",
                                  dialogs_.open_count(), kDialogGrace.count());
        close_window_();
    });
}

void SignalClose::run(int signal) {
    // A repeated signal while already closing does nothing.
    if (running_)
        return;
    running_ = true;
    get_logger("main")->info("Closing after signal {}", signal);
    grace_timer_.StartOnce(static_cast<int>(kDialogGrace.count()));
    dialogs_.end_all([this] { close_window_(); });
}

void SignalClose::close_window_() {
    if (window_closed_)
        return;
    window_closed_ = true;
    grace_timer_.Stop();
    // The main window, unless it is already on its way out after a close
    // of its own.
    if (wxWindow* top = wxTheApp->GetTopWindow(); top != nullptr && !top->IsBeingDeleted())
        top->Close(true);
    else
        wxTheApp->ExitMainLoop();
}

}  // namespace tarvio
