#include "audio/realtime/block_queue.h"

#include <algorithm>
#include <cstring>

namespace tarvio {

// Buffers: `capacity` can sit in the ring, one in the consumer's hands and
// one in the producer's; the rest wait in the return ring (written by the
// consumer only) or in the producer's own spares (buffers it took back by
// dropping blocks). With capacity + 2 buffers the producer always finds one:
// either the ring is full (it drops the oldest and reuses that buffer) or at
// least two are free.

BlockQueue::BlockQueue(std::size_t capacity, std::size_t max_frames)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      max_frames_(max_frames),
      buffer_count_(capacity_ + 2),
      storage_(buffer_count_ * max_frames * 2),
      lengths_(buffer_count_, 0),
      ring_(new std::atomic<std::uint32_t>[capacity_ + 1]),
      free_ring_(new std::atomic<std::uint32_t>[buffer_count_]) {
    for (std::size_t i = 0; i <= capacity_; ++i)
        ring_[i].store(0);
    for (std::size_t i = 0; i < buffer_count_; ++i)
        free_ring_[i].store(static_cast<std::uint32_t>(i));
    free_write_.store(buffer_count_);
    spares_.reserve(buffer_count_);
}

bool BlockQueue::claim_oldest_(std::uint32_t& buffer) noexcept {
    std::uint64_t read = read_pos_.load(std::memory_order_acquire);
    for (;;) {
        if (read == write_pos_.load(std::memory_order_acquire))
            return false;
        std::uint32_t candidate = ring_[read % (capacity_ + 1)].load(std::memory_order_acquire);
        // Winning the exchange makes the buffer ours; losing means the other
        // side took this block meanwhile, and `read` holds the new position.
        if (read_pos_.compare_exchange_weak(read, read + 1, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
            buffer = candidate;
            return true;
        }
    }
}

std::uint32_t BlockQueue::take_free_buffer_() noexcept {
    for (;;) {
        if (!spares_.empty()) {
            std::uint32_t buffer = spares_.back();
            spares_.pop_back();
            return buffer;
        }
        std::uint64_t free_read = free_read_.load(std::memory_order_relaxed);
        if (free_read != free_write_.load(std::memory_order_acquire)) {
            std::uint32_t buffer =
                free_ring_[free_read % buffer_count_].load(std::memory_order_relaxed);
            free_read_.store(free_read + 1, std::memory_order_release);
            return buffer;
        }
        std::uint32_t oldest = 0;
        if (claim_oldest_(oldest)) {
            count_dropped_(oldest);
            return oldest;
        }
        // The consumer holds the only block that was queued and is about to
        // return its buffer; look at the return ring again.
    }
}

void BlockQueue::push(const float* block, std::size_t frames) noexcept {
    std::uint64_t write = write_pos_.load(std::memory_order_relaxed);
    if (write - read_pos_.load(std::memory_order_acquire) >= capacity_) {
        std::uint32_t oldest = 0;
        if (claim_oldest_(oldest)) {
            count_dropped_(oldest);
            spares_.push_back(oldest);  // capacity reserved: never allocates
        }
    }
    std::uint32_t buffer = take_free_buffer_();
    std::size_t n = std::min(frames, max_frames_);
    float* dst = storage_.data() + static_cast<std::size_t>(buffer) * max_frames_ * 2;
    if (n > 0)
        std::memcpy(dst, block, n * 2 * sizeof(float));
    lengths_[buffer] = n;
    ring_[write % (capacity_ + 1)].store(buffer, std::memory_order_release);
    write_pos_.store(write + 1, std::memory_order_release);
}

void BlockQueue::count_dropped_(std::uint32_t buffer) noexcept {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    dropped_frames_.fetch_add(lengths_[buffer], std::memory_order_relaxed);
}

bool BlockQueue::pop(float* out, std::size_t capacity, std::size_t& frames) noexcept {
    std::uint32_t buffer = 0;
    if (!claim_oldest_(buffer))
        return false;
    frames = std::min(capacity, lengths_[buffer]);
    const float* src = storage_.data() + static_cast<std::size_t>(buffer) * max_frames_ * 2;
    if (frames > 0)
        std::memcpy(out, src, frames * 2 * sizeof(float));
    std::uint64_t free_write = free_write_.load(std::memory_order_relaxed);
    free_ring_[free_write % buffer_count_].store(buffer, std::memory_order_relaxed);
    free_write_.store(free_write + 1, std::memory_order_release);
    return true;
}

bool BlockQueue::pop(float* out, std::size_t frames) noexcept {
    std::size_t n = 0;
    if (!pop(out, frames, n))
        return false;
    if (n < frames)
        std::memset(out + n * 2, 0, (frames - n) * 2 * sizeof(float));
    return true;
}

void BlockQueue::clear() noexcept {
    std::uint32_t buffer = 0;
    while (claim_oldest_(buffer))
        spares_.push_back(buffer);
}

std::size_t BlockQueue::size() const noexcept {
    std::uint64_t write = write_pos_.load(std::memory_order_acquire);
    std::uint64_t read = read_pos_.load(std::memory_order_acquire);
    return write > read ? static_cast<std::size_t>(write - read) : 0;
}

}  // namespace tarvio
