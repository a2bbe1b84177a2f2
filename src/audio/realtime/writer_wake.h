// WriterWake: how a writer thread (the streamer's, the recorder's) waits
// while its queue is empty. The render thread fills the queue without locks
// or system calls, so it cannot wake the writer; the writer looks again
// after a period near the pace at which blocks arrive, instead of every few
// milliseconds. A stop wakes it at once.
//
// Threads: wait_for() on the writer thread; wake() on any thread, after the
// state the writer's condition reads has changed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvio {

class WriterWake {
  public:
    /// Waits for `period` or, when woken, until `condition` is true.
    template <typename Condition>
    void wait_for(std::chrono::microseconds period, Condition condition) {
        std::unique_lock<std::mutex> lock(mutex_);
        woken_.wait_for(lock, period, condition);
    }

    /// Ends the waits whose condition is now true. Taking the lock first
    /// makes sure a writer that has just tested its condition is already
    /// waiting when the notice goes out.
    void wake();

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
};

}  // namespace tarvio
