// IcecastConnection: one ffmpeg child that encodes raw s16le samples from
// its standard input and sends them to an Icecast mount point. The source
// password never appears on the child's command line or in its
// environment: ffmpeg reads it as a preset line "password=..." from a pipe
// it inherits (-fpre /dev/fd/3), which is written and closed before the
// child starts. On Windows, which has no /dev/fd, the line goes to a file
// only the user can read, removed when the connection ends.
//
// ffmpeg's error output is kept (its last 64 KiB, never logged: it may
// name the server's address) so that a refused login can be told from
// other endings.
//
// Threads: start() on the thread that connects; write() on the streamer's
// writer thread; close() on any one thread, also while write() is blocked:
// it waits up to the time-out for the write to return and kills the child
// when it does not.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "utils/child_process.h"

namespace tarvio {

class IcecastConnection {
  public:
    /// Starts `argv`, whose last argument is the target address. With a
    /// password, "-fpre" and the place it can be read from go just before
    /// the target. Null with `error` set when the child cannot start.
    static std::unique_ptr<IcecastConnection> start(const std::vector<std::string>& argv,
                                                    const std::optional<std::string>& password,
                                                    std::string& error);
    ~IcecastConnection();
    IcecastConnection(const IcecastConnection&) = delete;
    IcecastConnection& operator=(const IcecastConnection&) = delete;

    /// Writes all bytes; false when the child has gone (broken pipe) or the
    /// connection is closed, with `error` set.
    bool write(const void* bytes, std::size_t size, std::string& error);
    /// Closes the child's input, waits up to `timeout` for it to exit and
    /// kills it if it has not. Only the first call does anything.
    void close(std::chrono::milliseconds timeout);
    /// True when the child's error output says that the server refused the
    /// login (HTTP 401 or 403). Complete once close() has returned.
    bool login_refused() const;

  private:
    IcecastConnection() = default;

    ChildProcess child_;
    std::timed_mutex write_mutex_;  // held while a write is under way
    bool closed_ = false;
    std::filesystem::path password_file_;  // Windows only
};

}  // namespace tarvio
