// DeferredReleaser: lets the render thread use objects that other threads
// may replace at any time (decoded audio, live sources, deck recorders)
// without reference counting, locks or the risk of freeing memory on the
// render thread.
//
// The render thread brackets every block with a ReaderScope and, inside it,
// reads plain pointers published through atomics. A thread that unpublishes
// such an object hands its owning pointer to retire(): the object is
// released, on the releaser's own background thread, only once no render
// block that could have seen the old pointer is still running.
//
// Threads: ReaderScope on the render thread (lock-free, allocation-free;
// several render threads may overlap). retire(), pending() and
// wait_until_empty() from any other thread; the releases themselves run on
// the releaser's own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvio {

class DeferredReleaser {
  public:
    /// Marks the render block in progress for as long as it lives.
    class ReaderScope {
      public:
        explicit ReaderScope(DeferredReleaser& releaser) noexcept : releaser_(releaser) {
            releaser_.readers_.fetch_add(1, std::memory_order_seq_cst);
        }
        ~ReaderScope() { releaser_.readers_.fetch_sub(1, std::memory_order_seq_cst); }
        ReaderScope(const ReaderScope&) = delete;
        ReaderScope& operator=(const ReaderScope&) = delete;

      private:
        DeferredReleaser& releaser_;
    };

    DeferredReleaser();
    ~DeferredReleaser();
    DeferredReleaser(const DeferredReleaser&) = delete;
    DeferredReleaser& operator=(const DeferredReleaser&) = delete;

    /// Keeps `object` alive until the render blocks that may use it are over.
    /// Call it after the atomic pointer to the object has been replaced.
    void retire(std::shared_ptr<const void> object);

    /// Objects still waiting for their release.
    std::size_t pending() const;

    /// Waits until every retired object has been released (tests, shutdown).
    void wait_until_empty();

  private:
    void run_();
    bool release_if_idle_();

    std::atomic<int> readers_{0};
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable emptied_;
    std::vector<std::shared_ptr<const void>> retired_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarvio
