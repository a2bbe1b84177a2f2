// StereoBlockFifo: a lock-free first-in first-out queue of stereo float
// blocks between one producer thread (a stream reader, a capture callback)
// and one consumer thread (the render thread), in memory reserved up
// front. Blocks keep their boundaries, so the producer can drop whole old
// blocks to make room for new ones; reading takes whole blocks and, when
// the front block is larger than what is still needed, the first part of
// it, leaving the rest at the front.
//
// How the two sides share it: blocks are numbered; `write_` (producer) and
// `read_` (the first queued block) are padded atomics. The consumer claims
// the block it copies by announcing its storage slot in `reading_` and
// checking that the block is still queued; the producer never writes into
// the announced slot. There is one storage slot more than there are queued
// blocks, so the producer always finds a free slot and never waits. The
// producer drops the oldest block by advancing `read_` with a
// compare-and-swap, as does the consumer when it has taken a whole block.
//
// Threads:
// - push, drop_front: the producer thread only (allocation-free).
// - pop: the consumer thread only (allocation-free, never waits).
// - clear, frames, blocks, empty, front_frames: any thread; they see a
//   consistent picture whenever the two sides are idle, an approximate one
//   while they run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvio {

class StereoBlockFifo {
  public:
    /// Room for `block_capacity` queued blocks of at most `max_block_frames`
    /// frames each.
    StereoBlockFifo(std::size_t max_block_frames, std::size_t block_capacity);

    // For the producer only.

    /// Appends `frames` interleaved stereo frames as one block. When the
    /// block table is full the oldest block goes first; a block longer than
    /// `max_block_frames` keeps only its newest frames.
    void push(const float* samples, std::size_t frames) noexcept;
    /// Removes the front block (what is left of it); false when empty.
    bool drop_front() noexcept;

    // For the consumer only.

    /// Copies up to `frames` frames from the front into `out` and removes
    /// them; returns how many frames were copied.
    std::size_t pop(float* out, std::size_t frames) noexcept;

    // For any thread.

    /// Removes every queued block.
    void clear() noexcept;
    /// Frames queued.
    std::size_t frames() const noexcept;
    /// Blocks queued (a partly read front block counts as one).
    std::size_t blocks() const noexcept;
    bool empty() const noexcept { return blocks() == 0; }
    /// Frames left in the front block; 0 when empty.
    std::size_t front_frames() const noexcept;

    std::size_t max_block_frames() const noexcept { return max_block_frames_; }
    std::size_t block_capacity() const noexcept { return capacity_; }

  private:
    static constexpr std::size_t kCacheLine = 64;
    static constexpr std::uint32_t kNoSlot = UINT32_MAX;

    // One queued block: its storage slot and length. Written by the
    // producer before it publishes the block through write_.
    struct Entry {
        std::atomic<std::uint32_t> slot{0};
        std::atomic<std::uint32_t> frames{0};
    };

    /// Frames taken from block `seq`, by a value of front_taken_.
    static std::size_t taken_from_(std::uint64_t taken, std::uint64_t seq);
    /// Advances read_ past `seq` if it is still the front; false otherwise.
    bool retire_front_(std::uint64_t seq) noexcept;
    float* slot_data_(std::uint32_t slot) noexcept {
        return samples_.get() + static_cast<std::size_t>(slot) * max_block_frames_ * 2;
    }

    const std::size_t max_block_frames_;
    const std::size_t capacity_;  // entries; storage slots are one more
    const std::unique_ptr<float[]> samples_;
    const std::unique_ptr<Entry[]> entries_;  // indexed by block number % capacity_

    // Producer: the block number last written into each slot, plus one
    // (0: never used).
    std::vector<std::uint64_t> slot_written_;

    alignas(kCacheLine) std::atomic<std::uint64_t> write_{0};
    alignas(kCacheLine) std::atomic<std::uint64_t> read_{0};
    // Consumer: the slot being copied, and how far it has read into the
    // front block (the block number's low half in the high half, frames in
    // the low half) for the other threads' counts.
    alignas(kCacheLine) std::atomic<std::uint32_t> reading_{kNoSlot};
    std::atomic<std::uint64_t> front_taken_{0};
    // Consumer only: the partly read block and the frames taken from it.
    std::uint64_t front_seq_ = 0;
    std::size_t front_offset_ = 0;
    char padding_[kCacheLine];  // keeps the consumer's line to itself
};

}  // namespace tarvio
