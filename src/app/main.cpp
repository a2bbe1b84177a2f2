// Entry point: reads the command line before anything else happens, then
// runs the application until its main window closes.
#include <iostream>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/arguments.h"
#include "app/early_audio_warm_up.h"
#include "app/single_instance.h"
#include "app/tarvio_app.h"
#include "utils/app_paths.h"
#include "utils/child_process.h"
#include "utils/startup_trace.h"

int main(int argc, char** argv) {
    tarvio::StartupTrace::mark("main");
    auto arguments = tarvio::parse_arguments(std::vector<std::string>(argv + 1, argv + argc),
                                             std::cout, std::cerr);
    if (arguments.exit_status)
        return *arguments.exit_status;

    tarvio::ChildProcess::ignore_broken_pipe_signal();
    // One program per settings folder: a second start hands its request to
    // the running one and ends.
    tarvio::SingleInstance instance(tarvio::AppPaths::settings_directory());
    std::string instance_message;
    switch (instance.claim(arguments.project, instance_message)) {
        case tarvio::SingleInstance::Outcome::first:
            break;
        case tarvio::SingleInstance::Outcome::handed_over:
            std::cerr << "tarvio: " << instance_message << "\n";
            return 0;
        case tarvio::SingleInstance::Outcome::unreachable:
            std::cerr << "tarvio: " << instance_message << "\n";
            return 1;
    }
    // The sound devices are read while the toolkit and the window start.
    tarvio::EarlyAudioWarmUp::start_for_configured_device();
    // Until the application is up, toolkit messages (such as a display that
    // cannot be opened) go to standard error: a message box needs a display.
    wxLog::SetActiveTarget(new wxLogStderr());
    wxApp::SetInstance(new tarvio::TarvioApp(arguments.project, &instance));
    // The toolkit sees only the program name: the command line is ours.
    int toolkit_argc = 1;
    char* toolkit_argv[] = {argv[0], nullptr};
    int status = wxEntry(toolkit_argc, toolkit_argv);
    if (tarvio::TarvioApp::startup_exit_status() != 0) {
        return tarvio::TarvioApp::startup_exit_status();
    }
    return status == 0 ? 0 : 1;
}
