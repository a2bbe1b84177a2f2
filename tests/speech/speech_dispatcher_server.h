// SpeechDispatcherServer: a private speech-dispatcher for tests, in a
// temporary folder, on its own socket, whose only output module writes
// down what it is asked to speak instead of sounding it:
//   started()   texts the module began to speak, in order;
//   finished()  texts it spoke to the end (a cancelled text never gets here);
//   parameters() "<text>|<voice>|<rate>|<volume>" per text.
// Speaking a text takes set_speaking_time() seconds (0 at first), so tests
// can catch a text while it is being spoken. Clients reach the server
// through SPEECHD_ADDRESS=address().
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/temp_dir.h"

namespace tarvio::test {

class SpeechDispatcherServer {
  public:
    SpeechDispatcherServer();
    ~SpeechDispatcherServer();
    SpeechDispatcherServer(const SpeechDispatcherServer&) = delete;
    SpeechDispatcherServer& operator=(const SpeechDispatcherServer&) = delete;

    /// Empty when the server runs; else why it does not.
    const std::string& error() const { return _error; }
    std::string address() const { return "unix_socket:" + (_dir / "speechd.sock").string(); }

    void set_speaking_time(double seconds);
    /// Forgets everything recorded so far.
    void clear();

    std::vector<std::string> started() const;
    std::vector<std::string> finished() const;
    std::vector<std::string> parameters() const;

    /// Wait (real time) until the text is in started() / finished().
    bool wait_started(const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    bool wait_finished(const std::string& text,
                       std::chrono::milliseconds limit = std::chrono::seconds(15)) const;

  private:
    std::vector<std::string> _lines(const char* file, const std::string& prefix) const;

    TempDir _dir{"tarvio-speechd"};
    pid_t _pid = -1;
    std::string _error;
};

}  // namespace tarvio::test
