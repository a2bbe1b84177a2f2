/*
 * Writer side of the queue; drain() is inline in the header.
 */
#include "audio/plugins/parameter_change_queue.h"

namespace tarvio {

static_assert(std::atomic<double>::is_always_lock_free, "the render thread must never wait");
static_assert(std::atomic<bool>::is_always_lock_free, "the render thread must never wait");

ParameterChangeQueue::ParameterChangeQueue(std::size_t parameter_count)
    : count_(parameter_count), slots_(std::make_unique<Slot[]>(parameter_count)) {}

void ParameterChangeQueue::set(std::size_t index, double normalized) noexcept {
    if (index >= count_)
        return;
    slots_[index].value.store(normalized, std::memory_order_relaxed);
    // The value is stored before the release on dirty, so a drain that sees dirty reads this value
    // or a newer one. pending_ is set last, so drain skips the scan when nothing changed.
    slots_[index].dirty.store(true, std::memory_order_release);
    pending_.store(true, std::memory_order_release);
}

}  // namespace tarvio
