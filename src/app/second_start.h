// SecondStart: what the running program does when another start on its
// settings folder reaches it (SingleInstance): the main window is shown
// and raised, and a project named on the other start's command line is
// checked as one named on this program's own command line (ProjectFileCheck)
// and opened as Open Project opens a chosen file, after the question about
// unsaved changes. The path is only ever used as a file name.
//
// While a modal dialog is open the request waits for it to close: a
// question never opens under another one, nor a project under the Options.
//
// Threads: user-interface thread only (requests are posted to it).
#pragma once

#include <chrono>
#include <deque>

#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "app/instance_channel.h"

namespace tarvio {

class MainFrame;
class ModalDialogRegistry;

class SecondStart : public wxTimer {
  public:
    static constexpr std::chrono::milliseconds kDialogWait{250};

    SecondStart(MainFrame& frame, ModalDialogRegistry& dialogs);

    void handle(InstanceChannel::Request request);
    void Notify() override;

  private:
    void raise_window_();
    void run_pending_();
    /// False once the window is gone or on its way out.
    bool window_alive_() const;

    MainFrame& frame_;
    wxWeakRef<wxWindow> window_;  // the same window: cleared when it is destroyed
    ModalDialogRegistry& dialogs_;
    std::deque<InstanceChannel::Request> pending_;
};

}  // namespace tarvio
