// IcecastServer: a private Icecast server (Debian's icecast2) for tests, on
// 127.0.0.1 at a free port, with its own configuration, logs and source
// password in a temporary folder. Run as root, it changes to the icecast2
// user, which must be able to write its log folder.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "support/temp_dir.h"
#include "utils/child_process.h"

namespace tarvio::test {

class IcecastServer {
  public:
    explicit IcecastServer(std::string source_password);
    ~IcecastServer();

    /// Starts the server (again, on the same port); true once it answers.
    bool start();
    /// Ends it at once (SIGKILL), as a crash or a lost network would.
    void kill();
    int port() const { return port_; }
    const std::string& source_password() const { return source_password_; }

    /// GET of a path on the server: the body, or empty on any failure.
    std::string get(const std::string& path) const;

  private:
    void write_config_();

    TempDir dir_{"tarvio-icecast"};
    std::string source_password_;
    int port_ = 0;
    bool started_once_ = false;
    std::unique_ptr<ChildProcess> process_;
};

/// The frequency of a sine that arrives on the mount, from `seconds` of a
/// listener's audio (ffmpeg reading the stream), by counting zero
/// crossings; 0 when nothing arrived.
double listen_for_frequency(int port, const std::string& mount, double seconds);

}  // namespace tarvio::test
