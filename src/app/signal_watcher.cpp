/*
 * Turns termination signals into calls on a watcher thread. The handler counts each signal and
 * writes its number as one byte into a non-blocking pipe; the thread that start() launches reads
 * those bytes and passes each to `dispatch_`, and it returns on the stop byte, end of file or a
 * read error. The destructor restores the default handlers, then writes the stop byte, joins the
 * thread and closes both ends of the pipe. On Windows start() returns false and nothing is
 * watched.
 */
#include "app/signal_watcher.h"

#include "utils/logger.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#endif

namespace tarvio {

#ifndef _WIN32

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the destructor to end the watcher thread.
constexpr unsigned char kStopByte = 0;

int g_write_fd = -1;
std::atomic<int> g_signals_seen{0};  // lock-free, so safe in a handler
static_assert(std::atomic<int>::is_always_lock_free);

// fetch_add returns the earlier count, so only the first signal reaches the pipe; any later one
// exits at once, for example SIGINT (2) gives status 130.
extern "C" void on_signal(int signal) {
    // Only async-signal-safe calls here.
    if (g_signals_seen.fetch_add(1) > 0)
        _exit(128 + signal);
    // write() can change errno; restoring it keeps the value the interrupted code was using.
    const int saved_errno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(g_write_fd, &byte, 1);
    errno = saved_errno;
}

}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> dispatch) : dispatch_(std::move(dispatch)) {}

SignalWatcher::~SignalWatcher() {
    if (!started_)
        return;
    // Defaults go back first, so a signal from here on takes its default action instead of writing
    // into a pipe that is about to be closed.
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    const unsigned char stop = kStopByte;
    [[maybe_unused]] const auto written = ::write(g_write_fd, &stop, 1);
    thread_.join();
    ::close(read_fd_);
    ::close(g_write_fd);
    g_write_fd = -1;
}

bool SignalWatcher::start() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        get_logger("main")->error("Cannot watch for termination signals: {}", std::strerror(errno));
        return false;
    }
    read_fd_ = fds[0];
    // A global, because the handler cannot reach the object.
    g_write_fd = fds[1];
    // The handler must never block on a full pipe.
    ::fcntl(g_write_fd, F_SETFL, ::fcntl(g_write_fd, F_GETFL) | O_NONBLOCK);
    g_signals_seen = 0;
    thread_ = std::thread(&SignalWatcher::watch_, this);
    started_ = true;

    // The handlers go in last, once the pipe and its reader exist.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

void SignalWatcher::watch_() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(read_fd_, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means the write end was closed.
        if (n <= 0 || byte == kStopByte)
            return;
        get_logger("main")->warn("Received signal {} ({}): closing", static_cast<int>(byte),
                                 strsignal(byte));
        if (dispatch_)
            dispatch_(byte);
    }
}

#else

SignalWatcher::SignalWatcher(std::function<void(int)> dispatch) : dispatch_(std::move(dispatch)) {}
SignalWatcher::~SignalWatcher() = default;
bool SignalWatcher::start() {
    return false;
}
void SignalWatcher::watch_() {}

#endif

}  // namespace tarvio
