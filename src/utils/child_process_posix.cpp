// ChildProcess on POSIX systems: posix_spawnp, pipes and waitpid.
#if !defined(_WIN32)

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "utils/child_process.h"
#include "utils/tail_buffer.h"

// The parent's current environment, handed unchanged to every child.
extern char** environ;

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
// posix_spawn_file_actions_addclosefrom_np exists from glibc 2.34 on; it closes every descriptor
// from a given number up in the child.
#define TARVIO_HAVE_CLOSEFROM_NP 1
#endif

namespace tarvio {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Writing to a pipe whose reader has gone raises SIGPIPE, which ends the
// process by default. Ignored once for the whole process, so such a write
// fails with EPIPE instead; a handler someone installed is left alone.
void ChildProcess::ignore_broken_pipe_signal() {
    // call_once makes the check and the change happen once, even when several threads start
    // children at the same time; only the default disposition is replaced.
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

namespace {

bool make_pipe(int fds[2]) {
#if defined(__linux__)
    // pipe2 sets close-on-exec together with creating the pipe, so a child spawned meanwhile by
    // another thread never inherits the ends; the fallback sets it just after pipe() returns.
    return pipe2(fds, O_CLOEXEC) == 0;
#else
    if (pipe(fds) != 0)
        return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    // Resetting to -1 makes a second close of the same variable do nothing, which the failure
    // paths and the destructor rely on.
    fd = -1;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

// Examples: a child that exits with 3 gives 3; one ended by SIGKILL (9) gives -9; any other status
// gives -1.
int decode_status(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return -1;
}

/// The spawn attributes and file actions, freed on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

struct ChildProcess::Impl {
    mutable std::mutex mutex;  // guards pid, reaped, code, error
    pid_t pid = -1;
    bool reaped = false;
    std::optional<int> code;
    std::string error;

    int stdin_fd = -1;   // writer thread
    int stdout_fd = -1;  // reader thread

    int stderr_fd = -1;  // drain thread
    // A pipe whose write end the destructor writes to, to pull the drain thread out of poll.
    int wake[2] = {-1, -1};
    std::thread drain;
    TailBuffer stderr_text;
    std::mutex drain_mutex;
    std::condition_variable drain_done_cv;
    // True while no drain thread runs, so wait() does not pause for one that never started.
    bool drain_done = true;

    void set_error(std::string text) {
        std::lock_guard lock(mutex);
        error = std::move(text);
    }

    // Copies stderr into the tail buffer until end of stream, a read error or a byte on the wake
    // pipe, then sets drain_done under drain_mutex and notifies, so wait() can stop waiting for
    // the last bytes.
    void drain_stderr() {
        char buffer[8192];
        pollfd fds[2] = {{stderr_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        while (true) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            // A wake byte ends the drain even while stderr still has data or another process keeps
            // it open.
            if (fds[1].revents != 0)
                break;
            ssize_t n = ::read(stderr_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // A hang-up wakes poll too; read then returns 0 and the loop ends.
            if (n <= 0)
                break;
            stderr_text.append(buffer, static_cast<std::size_t>(n));
        }
        std::lock_guard lock(drain_mutex);
        drain_done = true;
        drain_done_cv.notify_all();
    }
};

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    // A zero-timeout wait reaps a child that has already exited; only one still running, and
    // actually started, is killed and then waited for without limit.
    if (wait(std::chrono::milliseconds::zero()) == std::nullopt) {
        bool started;
        {
            std::lock_guard lock(impl_->mutex);
            started = impl_->pid > 0;
        }
        if (started) {
            kill();
            wait();
        }
    }
    close_fd(impl_->stdin_fd);
    close_fd(impl_->stdout_fd);
    if (impl_->drain.joinable()) {
        // Wakes the drain even when a grandchild still holds stderr open.
        char byte = 0;
        [[maybe_unused]] auto ignored = ::write(impl_->wake[1], &byte, 1);
        impl_->drain.join();
    }
    // Closed only after the drain thread has joined, since that thread polls this descriptor.
    close_fd(impl_->stderr_fd);
    close_fd(impl_->wake[0]);
    close_fd(impl_->wake[1]);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const Options& options) {
    ignore_broken_pipe_signal();
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        if (d.pid > 0) {
            d.error = "process already started";
            return false;
        }
    }
    if (argv.empty() || argv.front().empty()) {
        d.set_error("no program given");
        return false;
    }
    int highest_target = 2;
    for (const auto& extra : options.extra_fds) {
        // F_GETFD fails on a descriptor that is not open, so a closed parent_fd is rejected before
        // any pipe is created.
        if (extra.child_fd < 3 || fcntl(extra.parent_fd, F_GETFD) < 0) {
            d.set_error("invalid descriptor for the child: " + std::to_string(extra.parent_fd) +
                        " -> " + std::to_string(extra.child_fd));
            return false;
        }
        highest_target = std::max(highest_target, extra.child_fd);
    }
    // Everything the child receives is first copied above every target
    // number, so no dup2 in the child can overwrite a source still needed.
    const int first_free = highest_target + 1;
    std::vector<int> to_close;  // the parent's copies of the child's ends
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    auto cleanup = [&to_close] {
        for (int& fd : to_close)
            close_fd(fd);
    };
    // Stores the error text, closes both ends of every pipe made so far and every lifted copy, and
    // returns false.
    auto fail = [&](int error) {
        d.set_error(errno_text(error));
        for (auto& pipe_ends : pipes) {
            close_fd(pipe_ends[0]);
            close_fd(pipe_ends[1]);
        }
        cleanup();
        return false;
    };
    auto lift = [&](int fd) {
        // F_DUPFD_CLOEXEC returns the lowest free number at or above first_free, close-on-exec, so
        // this copy never leaks into another child; dup2 in the child clears the flag on the
        // target. Example: with extra targets 3 and 4, first_free is 5, and a pipe end lifted to 7
        // is later dup2'd onto 0.
        int high = fcntl(fd, F_DUPFD_CLOEXEC, first_free);
        if (high >= 0)
            to_close.push_back(high);
        return high;
    };

    SpawnSetup setup;
    const Stream modes[3] = {options.stdin_mode, options.stdout_mode, options.stderr_mode};
    for (int stream = 0; stream < 3; ++stream) {
        // Null opens /dev/null in the child: read-only for stdin, write-only for stdout and
        // stderr.
        if (modes[stream] == Stream::Null) {
            posix_spawn_file_actions_addopen(&setup.actions, stream, "/dev/null",
                                             stream == 0 ? O_RDONLY : O_WRONLY, 0);
        } else if (modes[stream] == Stream::Pipe) {
            if (!make_pipe(pipes[stream]))
                return fail(errno);
            // The child reads stdin from the pipe's read end and writes stdout and stderr to write
            // ends; the parent keeps the opposite end.
            int& child_end = stream == 0 ? pipes[stream][0] : pipes[stream][1];
            int high = lift(child_end);
            if (high < 0)
                return fail(errno);
            // Once lifted, the original end is no longer needed; only the high copy goes to the
            // child.
            close_fd(child_end);
            posix_spawn_file_actions_adddup2(&setup.actions, high, stream);
        }
    }
    // Marks the extra target numbers, all below first_free, so that the close loop below keeps
    // them open.
    std::vector<bool> is_target(static_cast<std::size_t>(first_free), false);
    for (const auto& extra : options.extra_fds) {
        int high = lift(extra.parent_fd);
        if (high < 0)
            return fail(errno);
        posix_spawn_file_actions_adddup2(&setup.actions, high, extra.child_fd);
        is_target[static_cast<std::size_t>(extra.child_fd)] = true;
    }
    // SETSIGDEF gives the child SIGPIPE's default back, undoing ignore_broken_pipe_signal, and
    // SETSIGMASK gives it an empty signal mask.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;  // only the dup2 targets survive
#elif defined(TARVIO_HAVE_CLOSEFROM_NP)
    // Closes each descriptor from 3 to first_free-1 that is not a target, then every descriptor
    // from first_free up, which includes the lifted copies; these closes follow the dup2 actions
    // added earlier.
    for (int fd = 3; fd < first_free; ++fd) {
        if (!is_target[static_cast<std::size_t>(fd)]) {
            posix_spawn_file_actions_addclose(&setup.actions, fd);
        }
    }
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, first_free);
#endif
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    posix_spawnattr_setflags(&setup.attr, flags);

    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches the search path when args[0] contains no slash, and returns an error
    // number instead of setting errno.
    int rc = posix_spawnp(&pid, args[0], &setup.actions, &setup.attr, args.data(), environ);
    if (rc != 0)
        return fail(rc);
    // The lifted copies now exist in the child, so the parent closes its own; it keeps only the
    // pipe ends stored below, which stay -1 for a stream that is not a pipe.
    cleanup();
    d.stdin_fd = pipes[0][1];
    d.stdout_fd = pipes[1][0];
    d.stderr_fd = pipes[2][0];
    {
        std::lock_guard lock(d.mutex);
        d.pid = pid;
        d.error.clear();
    }
    // A drain thread starts only when stderr is a pipe and the wake pipe could be made; otherwise
    // drain_done stays true.
    if (d.stderr_fd >= 0) {
        d.stderr_text.set_limit(options.stderr_limit);
        if (make_pipe(d.wake)) {
            d.drain_done = false;
            // The thread holds a reference to Impl; the destructor joins it before Impl is freed.
            d.drain = std::thread([&d] { d.drain_stderr(); });
        }
    }
    return true;
}

std::string ChildProcess::error() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->error;
}

bool ChildProcess::write_stdin(const void* data, std::size_t size) {
    Impl& d = *impl_;
    if (d.stdin_fd < 0) {
        d.set_error("standard input is not open");
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A write can be partial; the loop resumes after the bytes written, and EPIPE from a child
        // that has gone ends in false with its text stored.
        ssize_t n = ::write(d.stdin_fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            d.set_error(errno_text(errno));
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::close_stdin() {
    close_fd(impl_->stdin_fd);
}

ChildProcess::ReadResult ChildProcess::read_stdout(void* buffer, std::size_t capacity,
                                                   std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    if (d.stdout_fd < 0) {
        d.set_error("standard output is not a pipe");
        return {ReadStatus::Failed};
    }
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // -1 makes poll wait without limit; otherwise the time left, never below 0, so an expired
        // deadline still polls once.
        int wait_ms = -1;
        if (timeout >= std::chrono::milliseconds::zero()) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd fd{d.stdout_fd, POLLIN, 0};
        int ready = poll(&fd, 1, wait_ms);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            d.set_error(errno_text(errno));
            return {ReadStatus::Failed};
        }
        if (ready == 0)
            return {ReadStatus::TimedOut};
        ssize_t n = ::read(d.stdout_fd, buffer, capacity);
        if (n < 0) {
            // EAGAIN goes back to poll rather than failing.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            d.set_error(errno_text(errno));
            return {ReadStatus::Failed};
        }
        if (n == 0)
            return {ReadStatus::EndOfStream};
        return {ReadStatus::Data, static_cast<std::size_t>(n)};
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    const auto deadline = Clock::now() + timeout;
    // waitpid with WNOHANG is polled under the mutex, so several threads may wait at once; sleeps
    // start at 1 ms and double up to 20 ms.
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        {
            std::lock_guard lock(d.mutex);
            if (d.reaped)
                return d.code;
            if (d.pid <= 0)
                return std::nullopt;
            int status = 0;
            pid_t done = waitpid(d.pid, &status, WNOHANG);
            if (done == d.pid) {
                d.reaped = true;
                d.code = decode_status(status);
                break;
            }
            // Any waitpid error other than an interruption is taken as the child having been
            // reaped elsewhere.
            if (done < 0 && errno != EINTR) {
                // Reaped elsewhere (SIGCHLD ignored): the code is lost.
                d.reaped = true;
                d.code = -1;
                break;
            }
        }
        if (timeout >= std::chrono::milliseconds::zero()) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return std::nullopt;
            // Keeps the sleep from running far past the deadline: with 3 ms left and a pause of 8
            // ms, it sleeps 4 ms.
            pause = std::min(pause, std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                                        std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // The child is gone: give the drain a moment to take the last bytes
    // (once; a grandchild may keep standard error open for much longer).
    {
        std::unique_lock lock(d.drain_mutex);
        d.drain_done_cv.wait_for(lock, std::chrono::milliseconds(500),
                                 [&d] { return d.drain_done; });
    }
    std::lock_guard lock(d.mutex);
    return d.code;
}

void ChildProcess::terminate() {
    std::lock_guard lock(impl_->mutex);
    // reaped is checked under the same mutex wait() sets it under, so no signal goes to a pid that
    // has already been reaped.
    if (impl_->pid > 0 && !impl_->reaped)
        ::kill(impl_->pid, SIGTERM);
}

void ChildProcess::kill() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->pid > 0 && !impl_->reaped)
        ::kill(impl_->pid, SIGKILL);
}

bool ChildProcess::running() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->pid <= 0)
            return false;
    }
    // When the child has exited, this zero-timeout wait also reaps it, so exit_code() has a value
    // afterwards.
    return !wait(std::chrono::milliseconds::zero()).has_value();
}

std::optional<int> ChildProcess::exit_code() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->code;
}

std::string ChildProcess::stderr_text() const {
    return impl_->stderr_text.text();
}

}  // namespace tarvio

#endif  // !_WIN32
