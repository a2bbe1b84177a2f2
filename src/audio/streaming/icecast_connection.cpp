#include "audio/streaming/icecast_connection.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvio {

namespace {

// ffmpeg reads a preset file of key=value lines; one line sets the option
// of its Icecast output.
std::string preset_line(const std::string& password) {
    return "password=" + password + "\n";
}

// How ffmpeg's HTTP client words a 401 or 403 answer: "HTTP error 401
// Unauthorized" from the protocol, "Server returned 403 Forbidden (access
// denied)" when the output cannot be opened.
constexpr const char* kRefusedLogin[] = {"HTTP error 401", "HTTP error 403", "Server returned 401",
                                         "Server returned 403"};

}  // namespace

std::unique_ptr<IcecastConnection> IcecastConnection::start(
    const std::vector<std::string>& argv, const std::optional<std::string>& password,
    std::string& error) {
    std::unique_ptr<IcecastConnection> connection(new IcecastConnection());
    ChildProcess::Options options;
    options.stdin_mode = ChildProcess::Stream::Pipe;
    options.stderr_mode = ChildProcess::Stream::Pipe;
    std::vector<std::string> args = argv;
#ifndef _WIN32
    int fds[2] = {-1, -1};
    if (password) {
        const std::string line = preset_line(*password);
        // The whole line goes into the pipe before the child starts, so it
        // must fit the pipe's buffer (at least 4 KiB everywhere).
        if (line.size() > 4096) {
            error = "the streaming password is too long";
            return nullptr;
        }
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        const bool written =
            ::write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fds[1]);
        if (!written) {
            error = std::strerror(errno);
            ::close(fds[0]);
            return nullptr;
        }
        options.extra_fds.push_back({fds[0], 3});
        args.insert(args.end() - 1, {"-fpre", "/dev/fd/3"});
    }
    const bool started = connection->child_.start(args, options);
    if (fds[0] >= 0)
        ::close(fds[0]);
#else
    if (password) {
        std::random_device random;
        connection->password_file_ = std::filesystem::temp_directory_path() /
                                     ("tarvio-" + std::to_string(random()) + ".ffpreset");
        std::ofstream(connection->password_file_, std::ios::binary) << preset_line(*password);
        args.insert(args.end() - 1, {"-fpre", connection->password_file_.string()});
    }
    const bool started = connection->child_.start(args, options);
#endif
    if (!started) {
        error = connection->child_.error();
        return nullptr;
    }
    return connection;
}

IcecastConnection::~IcecastConnection() {
    close(std::chrono::seconds(5));
}

bool IcecastConnection::write(const void* bytes, std::size_t size, std::string& error) {
    std::lock_guard<std::timed_mutex> lock(write_mutex_);
    if (closed_) {
        error = "the connection is closed";
        return false;
    }
    if (child_.write_stdin(bytes, size))
        return true;
    error = child_.error();
    return false;
}

bool IcecastConnection::login_refused() const {
    const std::string text = child_.stderr_text();
    for (const char* marker : kRefusedLogin)
        if (text.find(marker) != std::string::npos)
            return true;
    return false;
}

void IcecastConnection::close(std::chrono::milliseconds timeout) {
    std::unique_lock<std::timed_mutex> lock(write_mutex_, std::defer_lock);
    if (!lock.try_lock_for(timeout)) {
        // A write to a child that no longer reads: end the child, and the
        // write fails at once.
        child_.kill();
        lock.lock();
    }
    if (closed_)
        return;
    closed_ = true;
    child_.close_stdin();
    if (!child_.wait(timeout)) {
        child_.kill();
        child_.wait();
    }
    if (!password_file_.empty()) {
        std::error_code ec;
        std::filesystem::remove(password_file_, ec);
    }
}

}  // namespace tarvio
