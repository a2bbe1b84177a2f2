/*
 * Runs the speech worker as a child process and collects its standard error and exit code. start()
 * spawns it with standard input and output on /dev/null and standard error on a pipe. wait()
 * drains that pipe to its end, then reaps the child. _reap sets _reaped and signals the condition
 * variable, which wait_or_kill waits on. terminate and the destructor check the flag, so no signal
 * is sent after reaping.
 */
#include "utils/tts_worker_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvio {

TtsWorkerProcess::~TtsWorkerProcess() {
    bool reaped;
    {
        std::lock_guard lock(_mutex);
        // A process id of zero or less means start() never succeeded, so there is nothing to kill
        // or reap.
        reaped = _reaped || _pid <= 0;
        if (!reaped)
            ::kill(_pid, SIGKILL);
    }
    if (!reaped)
        _reap();
    if (_stderr_fd >= 0)
        ::close(_stderr_fd);
}

bool TtsWorkerProcess::start(const std::vector<std::string>& argv) {
    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 puts on standard
    // error, because dup2 clears the flag on that copy.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        _error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);

    // The child starts with no blocked signals and default dispositions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // args[0] is taken as a path and not searched for in PATH, as it would be with posix_spawnp.
    const int result = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_fds[1]);
    if (result != 0) {
        ::close(pipe_fds[0]);
        // posix_spawn returns the error number itself rather than setting errno.
        _error = std::strerror(result);
        return false;
    }
    std::lock_guard lock(_mutex);
    _pid = pid;
    _stderr_fd = pipe_fds[0];
    return true;
}

std::string TtsWorkerProcess::error() const {
    std::lock_guard lock(_mutex);
    return _error;
}

std::optional<int> TtsWorkerProcess::wait() {
    if (_pid <= 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(_stderr_fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    {
        std::lock_guard lock(_mutex);
        _stderr_text = std::move(text);
    }
    _reap();
    std::lock_guard lock(_mutex);
    return _exit_code;
}

std::string TtsWorkerProcess::stderr_text() const {
    std::lock_guard lock(_mutex);
    return _stderr_text;
}

bool TtsWorkerProcess::running() {
    std::lock_guard lock(_mutex);
    if (_pid <= 0 || _reaped)
        return false;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    // WNOWAIT leaves the child waitable, so this check never uses up the exit status that _reap
    // collects.
    return info.si_pid == 0;  // nothing to report: still running
}

void TtsWorkerProcess::terminate() {
    std::lock_guard lock(_mutex);
    if (_pid > 0 && !_reaped)
        ::kill(_pid, SIGTERM);
}

void TtsWorkerProcess::wait_or_kill(std::chrono::milliseconds grace) {
    std::unique_lock lock(_mutex);
    if (_pid <= 0)
        return;
    // _reaped is set only by _reap, so this returns once wait() reaps the child on another thread.
    // If the grace period passes first, the child is killed and the wait goes on with no limit.
    if (!_reaped_changed.wait_for(lock, grace, [this] { return _reaped; })) {
        ::kill(_pid, SIGKILL);
        _reaped_changed.wait(lock, [this] { return _reaped; });
    }
}

// Waits for the exit without reaping, then reaps under the lock, so that
// terminate() never signals a process id that was given to someone else.
void TtsWorkerProcess::_reap() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(_pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard lock(_mutex);
    if (_reaped)
        return;
    int status = 0;
    while (::waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets a negative code; killed by SIGKILL (9), it gives -9.
    _exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    _reaped = true;
    _reaped_changed.notify_all();
}

}  // namespace tarvio
