/*
 * Producers claim_ a slot, format into it and publish_ it, and the background thread started by
 * the constructor drains published slots in order, every 100 ms or when woken. flush() waits for
 * written_ to catch up with enqueue_pos_. The destructor stops and joins that thread, then drains
 * once more on its own thread.
 */
#include "audio/realtime/realtime_log.h"

#include <chrono>
#include <string_view>

#include "utils/logger.h"

namespace tarvio {

// The queue is Dmitry Vyukov's bounded multi-producer queue: every slot
// carries a sequence number that says whether it is free for the producer
// of a given position or filled for the consumer of that position.

RealtimeLog& RealtimeLog::instance() {
    static RealtimeLog log;
    return log;
}

RealtimeLog::RealtimeLog() {
    // Slot i starts with sequence i, meaning free for the producer of position i; after one lap it
    // frees for position i + kSlots.
    for (std::size_t i = 0; i < kSlots; ++i)
        slots_[i].sequence.store(i);
    thread_ = std::thread([this] { run_(); });
}

RealtimeLog::~RealtimeLog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    drain_();
}

RealtimeLog::Slot* RealtimeLog::claim_() noexcept {
    std::uint64_t pos = enqueue_pos_.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots_[pos % kSlots];
        std::uint64_t seq = slot.sequence.load(std::memory_order_acquire);
        // diff 0 means the slot is free for this position. A negative diff means it still holds
        // the line from one lap back, so the queue is full. A positive diff means another producer
        // took pos first, so pos is reloaded.
        auto diff = static_cast<std::int64_t>(seq) - static_cast<std::int64_t>(pos);
        if (diff == 0) {
            // A failed exchange loads the current position into pos and the loop retries.
            if (enqueue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                return &slot;
        } else if (diff < 0) {
            dropped_pending_.fetch_add(1, std::memory_order_relaxed);
            dropped_total_.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        } else {
            pos = enqueue_pos_.load(std::memory_order_relaxed);
        }
    }
}

void RealtimeLog::publish_(Slot* slot) noexcept {
    std::uint64_t pos = slot->sequence.load(std::memory_order_relaxed);
    // claim_ left the sequence at pos; pos + 1 tells the consumer the line at position pos is
    // ready.
    slot->sequence.store(pos + 1, std::memory_order_release);
}

bool RealtimeLog::drain_() {
    bool any = false;
    for (;;) {
        Slot& slot = slots_[dequeue_pos_ % kSlots];
        std::uint64_t seq = slot.sequence.load(std::memory_order_acquire);
        // A slot that is claimed but still being formatted stops the drain here, even when later
        // slots are ready.
        if (seq != dequeue_pos_ + 1)
            break;
        try {
            slot.logger->log(slot.level, std::string_view(slot.text.data(), slot.length));
        } catch (...) {
        }
        // Frees the slot one lap on: position 5 gets sequence 133, the value claim_ looks for at
        // position 133.
        slot.sequence.store(dequeue_pos_ + kSlots, std::memory_order_release);
        ++dequeue_pos_;
        written_.fetch_add(1, std::memory_order_release);
        any = true;
    }
    std::uint64_t dropped = dropped_pending_.exchange(0, std::memory_order_relaxed);
    if (dropped > 0) {
        static auto log = get_logger("audio");
        log->warn("{} log lines of the audio threads were dropped", dropped);
    }
    return any;
}

void RealtimeLog::run_() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // The mutex is released while draining so flush() and the destructor can take it
        // meanwhile.
        lock.unlock();
        drain_();
        lock.lock();
        drained_.notify_all();
        // Producers never notify, so the timeout alone bounds how long a queued line waits.
        wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void RealtimeLog::flush() {
    // The target counts lines claimed before the call; written_ passes it only once those are
    // published and drained.
    std::uint64_t target = enqueue_pos_.load();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_ && written_.load(std::memory_order_acquire) < target) {
        wake_.notify_all();
        drained_.wait_for(lock, std::chrono::milliseconds(10));
    }
}

}  // namespace tarvio
