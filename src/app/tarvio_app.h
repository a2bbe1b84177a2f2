// TarvioApp: the wx application object. Its start-up sequence opens a
// settings store to switch logging and pick the interface language, sets up
// the toolkit locale and the program's catalogs, builds the audio core,
// shows the main window around it and, once the event loop runs, offers a
// show kept in the journal of a run that did not end cleanly and opens the
// project named on the command line (unless the show was restored).
//
// With the environment variable TARVIO_STARTUP_PROBE set, the program
// prints "tarvio: first idle" on its first idle event and then closes the
// main window (after any start-up message box has been answered): used by
// the start-up benchmark and the start-up tests.
//
// SIGTERM, SIGINT and SIGHUP end every open dialog and close the main
// window without questions, so that a logout or shutdown runs the whole
// close sequence (SignalWatcher, SignalClose).
//
// One program runs per settings folder: a second start on the same folder
// reaches this one (SingleInstance), which raises its window and opens the
// project named on that start's command line (SecondStart).
//
// Threads: user-interface thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <wx/app.h>
#include <wx/intl.h>

namespace tarvio {

class AudioCore;
class MainFrame;
class ModalDialogRegistry;
class SecondStart;
class SignalClose;
class SingleInstance;
class SignalWatcher;

class TarvioApp : public wxApp {
  public:
    /// `instance`: this program's hold on its settings folder (owned by
    /// main), through which second starts reach it; may be null.
    TarvioApp(std::optional<std::string> project_file, SingleInstance* instance);
    ~TarvioApp() override;

    bool OnInit() override;
    int OnExit() override;
    /// An exception that left the start-up: reported in the log, on standard
    /// error and in a message box; the program then ends with a failure
    /// status.
    void OnUnhandledException() override;
    /// An exception that left a command's handler: reported the same way,
    /// and the program goes on (the audio never depended on that handler).
    bool OnExceptionInMainLoop() override;

    /// Non-zero when the start-up had to give up (the settings folder could
    /// not be created); main() exits with it.
    static int startup_exit_status() { return startup_exit_status_; }

    const std::optional<std::string>& project_file() const { return project_file_; }

  private:
    /// Offers the show a journal kept (MainFrame::restore_show_from_journal),
    /// then opens the project named on the command line unless the show was
    /// restored; runs from the event loop.
    void _restore_show_or_load_project();
    /// Opens the project named on the command line; runs from the event loop.
    void _load_project_file();
    /// Reads the checked project file into the main window, which reports
    /// a failure itself.
    void _open_project(const std::filesystem::path& path);
    void _show_error(const std::string& message);
    void _on_startup_probe_idle(wxIdleEvent& event);
    void _close_for_probe();
    /// A termination signal arrived: the close sequence, without questions.
    void _close_on_signal(int signal);

    std::optional<std::string> project_file_;
    std::unique_ptr<wxLocale> locale_;
    std::shared_ptr<AudioCore> core_;
    MainFrame* frame_ = nullptr;  // owned by wx (a top-level window)
    std::unique_ptr<ModalDialogRegistry> dialogs_;
    std::unique_ptr<SignalClose> signal_close_;
    std::unique_ptr<SignalWatcher> signal_watcher_;
    SingleInstance* instance_;
    std::unique_ptr<SecondStart> second_start_;

    bool probe_enabled_ = false;
    bool probe_reported_ = false;
    bool loading_project_ = false;

    static inline int startup_exit_status_ = 0;
};

}  // namespace tarvio
