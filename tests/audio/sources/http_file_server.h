// HttpFileServer: python's http.server serving one folder on 127.0.0.1, a
// stand-in for a radio station in stream tests. It can be stopped and
// started again on the same port. Given a login ("user:password"), it
// answers 401 to every request without that HTTP basic login.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "utils/child_process.h"

namespace tarvio::test {

class HttpFileServer {
  public:
    explicit HttpFileServer(std::filesystem::path folder, std::string login = "");
    ~HttpFileServer();

    /// Starts serving on `port` (0: a free port); false when it failed.
    bool start(int port = 0);
    /// Kills the server at once (like a crash) and waits for it.
    void kill();

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT/" followed by `name`.
    std::string url(const std::string& name) const;

  private:
    std::filesystem::path folder_;
    std::string login_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

}  // namespace tarvio::test
