// BlockQueue: a bounded first-in-first-out queue of stereo blocks between
// one producer and one consumer, neither of which ever waits: all storage is
// allocated up front, a full queue drops its oldest block to take the new
// one (and counts it), and an empty queue simply answers "nothing".
//
// Blocks travel as buffer numbers: the ring holds numbers of buffers filled
// by the producer; the consumer claims the oldest number, copies the buffer
// out and hands the number back through a return ring. Dropping the oldest
// is the producer claiming that same number first (a compare-and-swap on
// the read position decides who gets it), so a buffer is never written
// while the other side reads it.
//
// Threads: push() and clear() from the producer thread only; pop() from the
// consumer thread only; size() and dropped() from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/realtime/prefaulted_samples.h"

namespace tarvio {

class BlockQueue {
  public:
    /// Room for `capacity` blocks of up to `max_frames` stereo frames each.
    BlockQueue(std::size_t capacity, std::size_t max_frames);

    /// Queues a copy of `frames` stereo frames (cut to max_frames), dropping
    /// the oldest queued block when the queue is full.
    void push(const float* block, std::size_t frames) noexcept;

    /// Copies the oldest block into `out` (room for `frames` stereo frames):
    /// a shorter block leaves the rest of `out` zero, a longer one loses its
    /// surplus. Returns false, leaving `out` untouched, when empty.
    bool pop(float* out, std::size_t frames) noexcept;
    /// Copies the oldest block, up to `capacity` frames, into `out` and sets
    /// `frames` to the number copied. False when empty.
    bool pop(float* out, std::size_t capacity, std::size_t& frames) noexcept;

    /// Drops every queued block (producer side).
    void clear() noexcept;

    /// Blocks queued now (may be one off while the other side works).
    std::size_t size() const noexcept;
    std::size_t capacity() const noexcept { return capacity_; }
    std::size_t max_frames() const noexcept { return max_frames_; }
    /// Blocks dropped because the queue was full.
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    /// Frames of the blocks dropped because the queue was full.
    std::uint64_t dropped_frames() const noexcept {
        return dropped_frames_.load(std::memory_order_relaxed);
    }

  private:
    std::uint32_t take_free_buffer_() noexcept;
    bool claim_oldest_(std::uint32_t& buffer) noexcept;
    void count_dropped_(std::uint32_t buffer) noexcept;

    const std::size_t capacity_;
    const std::size_t max_frames_;
    const std::size_t buffer_count_;
    PrefaultedSamples storage_;         // buffer_count_ buffers of max_frames_ stereo frames
    std::vector<std::size_t> lengths_;  // frames held by each buffer
    // Ring of filled buffer numbers: positions grow without bound.
    std::unique_ptr<std::atomic<std::uint32_t>[]> ring_;
    alignas(64) std::atomic<std::uint64_t> read_pos_{0};
    alignas(64) std::atomic<std::uint64_t> write_pos_{0};
    // Return ring of free buffer numbers, consumer -> producer.
    std::unique_ptr<std::atomic<std::uint32_t>[]> free_ring_;
    alignas(64) std::atomic<std::uint64_t> free_read_{0};
    alignas(64) std::atomic<std::uint64_t> free_write_{0};
    std::vector<std::uint32_t> spares_;  // producer only
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> dropped_frames_{0};
};

}  // namespace tarvio
