// LiveBlockQueue: the queue between a live source's own thread (a stream
// reader, a capture callback) and the render thread. Blocks are appended
// whole; after each append the oldest blocks are dropped while more than
// `limit_frames` are queued (the newest block always stays), so the newest
// audio survives and memory is bounded. Reading hands out exactly the frames
// asked for: whole blocks from the front, the first part of a larger front
// block, silence for the rest. With a prefill, reading gives silence until
// that many frames have been queued once; only clear() re-arms it.
//
// Threads: append on the producer thread only, read on the render thread
// only, the rest on any thread. No locks: a lock-free single-producer
// single-consumer StereoBlockFifo in which the producer drops the oldest
// blocks itself; nothing allocates or waits after construction. The
// counts seen while both sides run are approximate.
#pragma once

#include <atomic>
#include <cstddef>

#include "audio/realtime/stereo_block_fifo.h"

namespace tarvio {

class LiveBlockQueue {
  public:
    /// Keeps at most `limit_frames` frames after an append (at least the
    /// newest block); blocks are at most `max_block_frames` long. The
    /// storage holds as many blocks as the limit holds full-length ones,
    /// plus two: a producer of shorter blocks has fewer frames kept.
    LiveBlockQueue(std::size_t limit_frames, std::size_t max_block_frames,
                   std::size_t prefill_frames = 0);

    /// Appends `frames` interleaved stereo frames as one block, then drops
    /// the oldest blocks beyond the limit.
    void append(const float* samples, std::size_t frames) noexcept;
    /// Fills `out` with exactly `frames` stereo frames; returns how many of
    /// them are queued audio (the rest is silence).
    std::size_t read(float* out, std::size_t frames) noexcept;
    /// Empties the queue and re-arms the prefill.
    void clear() noexcept;

    /// Frames queued.
    std::size_t frames() const noexcept;
    /// True when at least one block is queued.
    bool has_data() const noexcept;
    /// Frames left in the front block; 0 when empty.
    std::size_t front_block_frames() const noexcept;

  private:
    const std::size_t limit_frames_;
    const std::size_t prefill_frames_;
    StereoBlockFifo fifo_;
    std::atomic<bool> rearm_prefill_{false};  // set by clear(), taken by read()
    bool prefill_done_ = false;               // render thread
};

}  // namespace tarvio
