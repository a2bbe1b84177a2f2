// StereoBlockFifo: a first-in first-out queue of stereo float blocks in
// memory reserved up front, for the live sources (network streams and
// sound-card inputs). Blocks keep their boundaries, so an owner can drop
// whole old blocks; reading takes whole blocks and, when the front block is
// larger than what is still needed, the first part of it.
//
// Threads: not synchronised. The owner guards every call with its own lock;
// push and the constructor allocate nothing after construction, so pop,
// drop_front and clear may run on the render thread under that lock.
#pragma once

#include <cstddef>
#include <vector>

namespace tarvio {

class StereoBlockFifo {
  public:
    /// Room for `frame_capacity` frames in at most `block_capacity` blocks.
    StereoBlockFifo(std::size_t frame_capacity, std::size_t block_capacity);

    /// Appends `frames` interleaved stereo frames as one block. When the
    /// room or the block table would overflow, the oldest blocks go first;
    /// a block larger than the whole room keeps only its newest frames.
    void push(const float* samples, std::size_t frames) noexcept;
    /// Copies up to `frames` frames from the front into `out` and removes
    /// them; returns how many frames were copied.
    std::size_t pop(float* out, std::size_t frames) noexcept;
    /// Removes the front block (what is left of it).
    void drop_front() noexcept;
    void clear() noexcept;

    /// Frames queued.
    std::size_t frames() const noexcept { return frames_; }
    /// Blocks queued (a partly read front block counts as one).
    std::size_t blocks() const noexcept { return block_count_; }
    bool empty() const noexcept { return block_count_ == 0; }
    /// Frames left in the front block; 0 when empty.
    std::size_t front_frames() const noexcept;

  private:
    void copy_in_(const float* samples, std::size_t frames) noexcept;

    std::vector<float> samples_;        // frame_capacity_ frames, a ring
    std::vector<std::size_t> lengths_;  // frames of each block, a ring
    std::size_t frame_capacity_;
    std::size_t head_ = 0;  // first queued frame
    std::size_t frames_ = 0;
    std::size_t block_head_ = 0;  // index of the front block in lengths_
    std::size_t block_count_ = 0;
};

}  // namespace tarvio
