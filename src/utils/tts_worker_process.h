// TtsWorkerProcess: one run of the speech worker as a child process: started
// from an argument vector (no shell), standard input and output on the null
// device, standard error collected through a pipe.
//
// Threads: start() on the owning thread; wait() on one watcher thread (it
// reads standard error to its end, then reaps the child); running(),
// terminate() and wait_or_kill() from any thread. A reaped child is never
// signalled, so a recycled process id is never hit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvio {

class TtsWorkerProcess {
  public:
    TtsWorkerProcess() = default;
    /// Kills a child that still runs and reaps it.
    ~TtsWorkerProcess();
    TtsWorkerProcess(const TtsWorkerProcess&) = delete;
    TtsWorkerProcess& operator=(const TtsWorkerProcess&) = delete;

    /// Starts argv[0] (a path) with argv[1..]. False, with error(), when it cannot run.
    bool start(const std::vector<std::string>& argv);
    std::string error() const;

    /// Watcher thread: reads standard error to its end and reaps the child.
    /// Its exit code, or -N when signal N ended it; empty when it never ran.
    std::optional<int> wait();
    /// Standard error as read by wait().
    std::string stderr_text() const;

    bool running();
    /// Sends SIGTERM unless the child has been reaped.
    void terminate();
    /// Waits up to `grace` for wait() to reap the child, then kills it and waits on.
    void wait_or_kill(std::chrono::milliseconds grace);

  private:
    void _reap();

    mutable std::mutex _mutex;
    std::condition_variable _reaped_changed;
    pid_t _pid = -1;
    int _stderr_fd = -1;
    bool _reaped = false;
    int _exit_code = 0;
    std::string _error;
    std::string _stderr_text;
};

}  // namespace tarvio
