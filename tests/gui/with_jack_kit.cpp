// with_jack_kit COMMAND [ARGS...]: runs a command with the JACK test devices
// (tests/support/jack_kit.h) in place: the kit's server is started, the
// ALSA configuration and the output files' variables (TARVIO_OUT1_FILE, ...)
// are in the command's environment, and the server is stopped afterwards.
// TARVIO_JACKD_PID names the server's process, for tests that kill it.
// The exit status is the command's (1 when the kit could not start).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support/jack_kit.h"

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
    setenv("TARVIO_JACKD_PID", std::to_string(kit.server_pid()).c_str(), 1);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::cerr << "with_jack_kit: cannot run " << argv[1] << "\n";
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0)
        status = 1 << 8;
    kit.stop();
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 1;
}
