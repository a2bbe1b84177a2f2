// ParameterChangeQueue: carries parameter values from the user-interface
// thread to a plug-in's processing on the render thread without locks or
// allocation. One latest-value mailbox per parameter: a value written
// twice before the next block arrives once, with its newest value, and the
// queue can never overflow, even while the chain is not being rendered.
//
// Threads: set() from the user-interface thread (one writer at a time);
// drain() from the render thread only. Sized at construction.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace tarvio {

class ParameterChangeQueue {
  public:
    explicit ParameterChangeQueue(std::size_t parameter_count);
    ParameterChangeQueue(const ParameterChangeQueue&) = delete;
    ParameterChangeQueue& operator=(const ParameterChangeQueue&) = delete;

    std::size_t size() const noexcept { return count_; }

    /// Posts the newest value (normalised, 0..1) of parameter `index`.
    /// Out-of-range indices are ignored. Writer side.
    void set(std::size_t index, double normalized) noexcept;

    /// Calls `deliver(index, value)` once for every parameter posted since
    /// the last drain. Reader side; allocates nothing.
    template <typename Deliver>
    void drain(Deliver&& deliver) noexcept {
        if (!pending_.exchange(false, std::memory_order_acquire))
            return;
        for (std::size_t i = 0; i < count_; ++i)
            if (slots_[i].dirty.exchange(false, std::memory_order_acquire))
                deliver(i, slots_[i].value.load(std::memory_order_relaxed));
    }

  private:
    struct Slot {
        std::atomic<double> value{0.0};
        std::atomic<bool> dirty{false};
    };

    const std::size_t count_;
    std::unique_ptr<Slot[]> slots_;
    alignas(64) std::atomic<bool> pending_{false};
};

}  // namespace tarvio
