// with_jack_kit COMMAND [ARGS...]: runs a command with the JACK test devices
// (tests/support/jack_kit.h) in place: the kit's server is started, the
// ALSA configuration and the output files' variables (TARVIO_OUT1_FILE, ...)
// are in the command's environment, and the server is stopped afterwards.
// Tests that kill the server send SIGUSR1 to this program (its process id is
// in TARVIO_JACK_KIT_PID): the server is killed at once, as a crash would
// end it; SIGUSR2 starts it again under the same name.
// The exit status is the command's (1 when the kit could not start).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/jack_kit.h"

namespace {

std::atomic<int> kill_requested{0};
std::atomic<int> restart_requested{0};

void on_signal(int signal) {
    (signal == SIGUSR1 ? kill_requested : restart_requested).store(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: with_jack_kit COMMAND [ARGS...]\n";
        return 2;
    }
    tarvio::test::JackKit kit;
    std::string error;
    if (!kit.start(&error)) {
        std::cerr << "with_jack_kit: " << error << "\n";
        return 1;
    }
    setenv("TARVIO_JACK_KIT_PID", std::to_string(getpid()).c_str(), 1);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::cerr << "with_jack_kit: cannot run " << argv[1] << "\n";
        _exit(127);
    }
    int status = 0;
    if (child < 0) {
        status = 1 << 8;
    } else {
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (kill_requested.exchange(0) != 0)
                kit.kill_server();
            if (restart_requested.exchange(0) != 0 && !kit.restart_server(&error))
                std::cerr << "with_jack_kit: " << error << "\n";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    kit.stop();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 1;
}
