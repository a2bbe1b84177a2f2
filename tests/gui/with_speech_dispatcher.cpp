// with_speech_dispatcher COMMAND [ARGS...]: runs a command with a private
// speech-dispatcher (tests/speech/speech_dispatcher_server.h) that writes
// down what it is asked to speak. The command finds the server through
// SPEECHD_ADDRESS; the texts spoken so far are kept, one per line, in the
// file named by TARVIO_SPOKEN_FILE, refreshed every 50 ms while it runs.
// The exit status is the command's (1 when the server could not start).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "speech_dispatcher_server.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: with_speech_dispatcher COMMAND [ARGS...]\n";
        return 2;
    }
    tarvio::test::SpeechDispatcherServer server;
    if (!server.error().empty()) {
        std::cerr << "with_speech_dispatcher: " << server.error() << "\n";
        return 1;
    }
    tarvio::test::TempDir dir("tarvio-spoken");
    const auto spoken_file = dir.path() / "spoken.txt";
    tarvio::test::write_file(spoken_file, "");
    setenv("SPEECHD_ADDRESS", server.address().c_str(), 1);
    setenv("TARVIO_SPOKEN_FILE", spoken_file.c_str(), 1);

    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::cerr << "with_speech_dispatcher: cannot run " << argv[1] << "\n";
        _exit(127);
    }
    if (child < 0)
        return 1;
    int status = 0;
    std::size_t written = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        const auto texts = server.started();
        if (texts.size() != written) {
            std::ofstream out(spoken_file, std::ios::trunc);
            for (const auto& text : texts)
                out << text << "\n";
            written = texts.size();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
