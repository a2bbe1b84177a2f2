/*
 * Carries requests over a Unix socket from a second start to the program already running on the
 * same settings folder. socket_path names the socket from a hash of that folder, inside a private
 * runtime folder. send connects, checks the peer is the same user, writes the request line and the
 * path, half-closes and waits for "ok\n". The running side calls listen() and then start(), whose
 * thread polls the socket and a stop pipe; answer_ checks each peer, validates its request and
 * hands it to deliver. The destructor stops that thread through the pipe before closing anything.
 */
#include "app/instance_channel.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "utils/logger.h"

namespace tarvio {

namespace {

Logger& log() {
    static Logger logger = get_logger("main");
    return logger;
}

// A request: this line, then the project's path (possibly empty) up to the
// end of the stream. The answer: kAnswer.
constexpr std::string_view kRequestLine = "tarvio-second-start 1\n";
constexpr std::string_view kAnswer = "ok\n";

}  // namespace

#ifndef _WIN32

namespace {

using Clock = std::chrono::steady_clock;

/// A folder of this user that nobody else can enter.
bool private_folder(const std::filesystem::path& path) {
    // lstat rather than stat, so a symbolic link in place of the folder is refused; the folder
    // must belong to this effective user and grant no group or other permission bits.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::filesystem::path runtime_folder() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir != nullptr && *dir != '\0')
        if (private_folder(dir))
            return dir;
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    // mkdir fails harmlessly when the folder exists; the check that follows decides either way, so
    // one owned by another user or with wider permissions gives an empty path.
    const auto folder = base / ("tarvio-" + std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    return private_folder(folder) ? folder : std::filesystem::path();
}

/// FNV-1a: a name that stays the same from one build to the next.
std::uint64_t stable_hash(std::string_view text) {
    // Each byte is XORed in, then multiplied, so one settings folder maps to the same socket name
    // in every run.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool fill_address(const std::filesystem::path& socket, sockaddr_un& address, std::string& error) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = socket.native();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        error = "socket path too long or empty: " + text;
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at zero because a negative poll timeout waits forever; a passed deadline means one
    // last look without waiting.
    return left > 0 ? static_cast<int>(left) : 0;
}

/// Reads until the peer ends its side, up to `limit` bytes (one more
/// means too long) or the deadline. False on a timeout or an error.
bool read_all(int fd, std::string& out, std::size_t limit, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, milliseconds_left(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, static_cast<std::size_t>(n));
        // Stopping one chunk past the limit is enough for the caller to see the excess: with limit
        // 3 and "ok\nx" received, size 4 makes the answer differ from "ok\n".
        if (out.size() > limit)
            return true;
    }
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

std::filesystem::path InstanceChannel::socket_path(const std::filesystem::path& settings_folder) {
    const auto folder = runtime_folder();
    if (folder.empty())
        return {};
    std::error_code ec;
    auto key =
        std::filesystem::weakly_canonical(std::filesystem::absolute(settings_folder, ec), ec);
    if (ec)
        key = settings_folder;
    char name[64];
    // For example, a hash of 0x1f gives "tarvio-000000000000001f.sock"; every name is 28
    // characters, well within the buffer.
    std::snprintf(name, sizeof name, "tarvio-%016llx.sock",
                  static_cast<unsigned long long>(stable_hash(key.native())));
    return folder / name;
}

InstanceChannel::SendResult InstanceChannel::send(const std::filesystem::path& socket,
                                                  const Request& request,
                                                  std::chrono::milliseconds connect_wait,
                                                  std::string& error) {
    sockaddr_un address{};
    if (!fill_address(socket, address, error))
        return SendResult::failed;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return SendResult::failed;
    }
    // The running program may be starting and not listen yet.
    const auto connect_deadline = Clock::now() + connect_wait;
    while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A missing socket file or a refused connection means the running program may not listen
        // yet. Those are retried every 50 ms until connect_wait ends, giving no_listener; any
        // other error gives failed at once.
        const bool not_yet = errno == ENOENT || errno == ECONNREFUSED || errno == EINTR;
        if (!not_yet || Clock::now() >= connect_deadline) {
            error = std::strerror(errno);
            ::close(fd);
            return not_yet ? SendResult::no_listener : SendResult::failed;
        }
        ::usleep(50 * 1000);
    }
    std::string answer;
    // The path goes only to a listener of this same user. Shutting the write side ends the
    // request, which the listener's read_all needs to return before kReadTimeout; then only
    // exactly "ok\n" counts as answered.
    const bool ok =
        same_user(fd) && write_all(fd, std::string(kRequestLine) + request.project.value_or("")) &&
        ::shutdown(fd, SHUT_WR) == 0 &&
        read_all(fd, answer, kAnswer.size(), Clock::now() + kAnswerTimeout) && answer == kAnswer;
    ::close(fd);
    if (!ok)
        error = "no answer";
    return ok ? SendResult::answered : SendResult::failed;
}

InstanceChannel::InstanceChannel(std::filesystem::path socket) : socket_(std::move(socket)) {}

InstanceChannel::~InstanceChannel() {
    if (thread_.joinable()) {
        // One byte on the stop pipe wakes the poll in serve_. The join comes before any descriptor
        // is closed, so the thread never polls a closed one.
        const char stop = 0;
        [[maybe_unused]] const auto written = ::write(stop_write_fd_, &stop, 1);
        thread_.join();
    }
    for (int fd : {listen_fd_, stop_read_fd_, stop_write_fd_})
        if (fd >= 0)
            ::close(fd);
    // Only a channel that listened removes the socket file, so one that never bound leaves another
    // program's socket alone.
    if (listen_fd_ >= 0)
        ::unlink(socket_.c_str());
}

bool InstanceChannel::listen(std::string& error) {
    sockaddr_un address{};
    if (!fill_address(socket_, address, error))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::unlink(socket_.c_str());
    // Owner-only from the start: the folder is private, and so is the socket.
    const mode_t previous = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(previous);
    if (!bound || ::listen(fd, 8) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    listen_fd_ = fd;
    return true;
}

void InstanceChannel::start(std::function<void(Request)> deliver) {
    if (listen_fd_ < 0 || thread_.joinable())
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        log()->error("Cannot answer second starts: {}", std::strerror(errno));
        return;
    }
    stop_read_fd_ = fds[0];
    stop_write_fd_ = fds[1];
    deliver_ = std::move(deliver);
    thread_ = std::thread(&InstanceChannel::serve_, this);
}

void InstanceChannel::serve_() {
    for (;;) {
        // Requests are answered one at a time on this thread; a peer that stays silent holds the
        // others back for up to kReadTimeout.
        pollfd waits[2] = {{listen_fd_, POLLIN, 0}, {stop_read_fd_, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            log()->error("Second starts are no longer answered: {}", std::strerror(errno));
            return;
        }
        if (waits[1].revents != 0)
            return;
        const int connection = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        answer_(connection);
        ::close(connection);
    }
}

void InstanceChannel::answer_(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid()) {
        log()->warn("Refused a request from another user (uid {}) on {}", peer.uid,
                    socket_.string());
        return;
    }
    std::string message;
    const auto deadline = Clock::now() + kReadTimeout;
    // The limit is the 22-byte request line plus kMaxPathBytes. read_all stops one chunk past it,
    // the size check rejects anything longer, and a message not starting with the request line is
    // dropped.
    if (!read_all(connection, message, kRequestLine.size() + kMaxPathBytes, deadline) ||
        message.size() > kRequestLine.size() + kMaxPathBytes ||
        message.compare(0, kRequestLine.size(), kRequestLine) != 0) {
        log()->warn("Ignored an incomplete or malformed request from process {}", peer.pid);
        return;
    }
    Request request;
    std::string path = message.substr(kRequestLine.size());
    // The path is used as a file name, where a NUL byte would cut it short.
    if (path.find('\0') != std::string::npos) {
        log()->warn("Ignored a request with a path that holds a NUL byte");
        return;
    }
    if (!path.empty())
        request.project = std::move(path);
    // Answered before deliver runs, so the second start can end without waiting on the window.
    write_all(connection, kAnswer);
    log()->info("A second start (process {}) asked for this window{}", peer.pid,
                request.project ? " and a project" : "");
    if (deliver_)
        deliver_(std::move(request));
}

#else

std::filesystem::path InstanceChannel::socket_path(const std::filesystem::path&) {
    return {};
}
InstanceChannel::SendResult InstanceChannel::send(const std::filesystem::path&, const Request&,
                                                  std::chrono::milliseconds, std::string& error) {
    error = "not supported";
    return SendResult::failed;
}
InstanceChannel::InstanceChannel(std::filesystem::path socket) : socket_(std::move(socket)) {}
InstanceChannel::~InstanceChannel() = default;
bool InstanceChannel::listen(std::string& error) {
    error = "not supported";
    return false;
}
void InstanceChannel::start(std::function<void(Request)>) {}
void InstanceChannel::serve_() {}
void InstanceChannel::answer_(int) {}

#endif

}  // namespace tarvio
