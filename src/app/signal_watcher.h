// SignalWatcher: turns SIGTERM, SIGINT and SIGHUP (system shutdown, logout,
// a closed terminal, Ctrl+C) into a clean end of the program. The signal
// handler only writes the signal's number into a pipe; a watcher thread
// reads it and hands `on_signal` to the caller's dispatcher (the
// application posts it to the interface thread, which runs the close
// sequence). A second signal while that runs ends the program at once with
// the usual status of a signal (128 + its number).
//
// One watcher per process. On Windows it does nothing.
//
// Threads: start and the destructor on the interface thread; the handler
// on whatever thread the signal arrives; `dispatch` on the watcher thread.
#pragma once

#include <functional>
#include <thread>

namespace tarvio {

class SignalWatcher {
  public:
    /// `dispatch` is called on the watcher thread with the signal's number
    /// and must only pass the work on (for example with CallAfter).
    explicit SignalWatcher(std::function<void(int signal)> dispatch);
    /// Restores the default handlers and ends the watcher thread.
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    /// Installs the handlers; false (with a log line) when it cannot.
    bool start();

  private:
    void watch_();

    std::function<void(int)> dispatch_;
    std::thread thread_;
    int read_fd_ = -1;
    bool started_ = false;
};

}  // namespace tarvio
