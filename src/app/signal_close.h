// SignalClose: the close sequence of a termination signal (a logout, a
// shutdown, Ctrl+C, a closed terminal). Every open modal dialog, file
// chooser and pop-up menu is ended first, as Cancel (ModalDialogRegistry),
// and only once their loops have returned does the main window close
// without questions, which completes the recordings and keeps the show
// journal of a changed show. A window destroyed under a dialog that still
// runs its loop crashes the program or leaves it running without a window.
//
// Should a dialog not end within kDialogGrace, the window is closed all the
// same (and that is logged): the recordings and the journal come first.
//
// Threads: user-interface thread only.
#pragma once

#include <chrono>

#include <wx/timer.h>

namespace tarvio {

class ModalDialogRegistry;

class SignalClose {
  public:
    static constexpr std::chrono::milliseconds kDialogGrace{1500};

    explicit SignalClose(ModalDialogRegistry& dialogs);
    SignalClose(const SignalClose&) = delete;
    SignalClose& operator=(const SignalClose&) = delete;

    /// Starts the close for `signal`; a second call while it runs does
    /// nothing more.
    void run(int signal);

  private:
    void close_window_();

    ModalDialogRegistry& dialogs_;
    wxTimer grace_timer_;
    bool running_ = false;
    bool window_closed_ = false;
};

}  // namespace tarvio
