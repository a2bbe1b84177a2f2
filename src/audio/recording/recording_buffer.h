// RecordingBuffer: the audio a Recorder holds between the render thread and
// its writer thread. It is one ring of preallocated frames that serves two
// purposes in turn:
//
// - buffering (the recorder is idle): the ring is the pre-roll. The render
//   thread appends every block and drops whole old blocks while more than
//   the pre-roll limit is held.
// - recording: the ring is the queue of audio still to be written. The
//   render thread appends, the writer thread takes frames from the front.
//   The pre-roll that was buffered when the recording began is simply the
//   front of that queue, so the file holds the pre-roll and then every live
//   block in order, without a gap and nothing twice. A block that does not
//   fit (the writer has fallen behind by the whole ring) is dropped and its
//   frames are counted (overflow_frames).
// - draining (the recording is stopping): the render thread adds nothing;
//   the writer takes what is left.
// - growing (a longer pre-roll while idle): the render thread writes each
//   block into the old and the new ring and drops nothing, while the
//   control side copies what was buffered into the new ring.
//
// All memory is allocated and zero-filled on the control side, so that the
// render thread never takes a page fault on untouched memory.
//
// The switch between the modes is a hand-over: the control side stores the
// new mode and then waits until a push that may still have seen the old mode
// has finished (pushes take microseconds). From then on the render thread
// no longer touches what the control side took over.
//
// Threads:
// - push(): the render thread only (one thread at a time). Never allocates,
//   never locks, never waits.
// - read(): the writer thread only, while recording or draining.
// - begin_recording(), stop_input(), reset_to_buffering(), grow(),
//   set_limit(): control side (the user-interface thread, or the writer
//   thread when a recording breaks off); serialized by an internal mutex.
// - The queries: any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/realtime/prefaulted_samples.h"

namespace tarvio {

class RecordingBuffer {
  public:
    enum class Mode : std::uint8_t { buffering, recording, draining, growing };

    /// What a push accepts: anything (the mode decides), only pre-roll
    /// audio, or only live audio.
    enum class Accept : std::uint8_t { any, pre_roll, live };

    /// A ring of `capacity_frames` frames of `channels` samples that keeps
    /// the boundaries of up to `max_blocks` pre-roll blocks (with more, the
    /// oldest is dropped early). The pre-roll limit starts at 0.
    RecordingBuffer(int channels, std::size_t capacity_frames, std::size_t max_blocks);
    ~RecordingBuffer();
    RecordingBuffer(const RecordingBuffer&) = delete;
    RecordingBuffer& operator=(const RecordingBuffer&) = delete;

    // --- Render thread ---
    /// Takes a copy of `frames` interleaved frames, as the mode says.
    void push(const float* block, std::size_t frames, Accept accept = Accept::any) noexcept;

    // --- Writer thread ---
    /// Moves up to `max_frames` frames from the front of the queue to `out`;
    /// the number of frames moved (0 when nothing waits).
    std::size_t read(float* out, std::size_t max_frames) noexcept;

    // --- Control side ---
    /// The pre-roll limit in frames (0: nothing is buffered). A lower limit
    /// trims the buffer at the next push, or when a recording begins.
    void set_limit(std::size_t frames) noexcept;
    /// buffering -> recording. The pre-roll (trimmed to the limit) becomes
    /// the front of the queue; returns its length in frames.
    std::size_t begin_recording();
    /// recording -> draining: the render thread stops adding. Afterwards
    /// everything that was pushed is visible to read().
    void stop_input();
    /// recording or draining -> buffering, from empty.
    void reset_to_buffering();
    /// While buffering: a larger ring, keeping what is buffered and losing
    /// no block pushed meanwhile. False (nothing changes) in another mode.
    bool grow(std::size_t capacity_frames);

    // --- Any thread ---
    Mode mode() const noexcept { return mode_.load(std::memory_order_acquire); }
    std::size_t capacity() const noexcept;
    /// Frames of pre-roll held (0 unless buffering).
    std::size_t buffered_frames() const noexcept;
    /// Frames waiting for the writer (0 unless recording or draining).
    std::size_t queued_frames() const noexcept;
    /// Live frames dropped because the ring was full, since construction.
    std::uint64_t overflow_frames() const noexcept {
        return overflow_frames_.load(std::memory_order_relaxed);
    }

  private:
    struct Storage {
        PrefaultedSamples samples;
        std::size_t capacity;  // frames
    };

    void hand_over_(Mode mode);
    void write_frames_(Storage& storage, std::uint64_t position, const float* block,
                       std::size_t frames) noexcept;
    void push_pre_roll_(const float* block, std::size_t frames, bool keep_all) noexcept;
    void push_live_(const float* block, std::size_t frames) noexcept;
    // Block boundaries of the pre-roll (producer side while buffering).
    void drop_oldest_block_() noexcept;
    void trim_pre_roll_(std::uint64_t end, std::size_t limit) noexcept;
    void clear_blocks_() noexcept;

    const int channels_;
    std::atomic<Mode> mode_{Mode::buffering};
    std::atomic<bool> in_push_{false};
    std::atomic<std::size_t> limit_{0};
    std::atomic<Storage*> storage_;
    std::atomic<std::size_t> capacity_{0};
    Storage* grow_target_ = nullptr;  // published by the mode store of grow()
    std::unique_ptr<Storage> owned_storage_;

    // Frame positions, growing without bound; the ring index is position
    // modulo capacity. While buffering the render thread owns both; while
    // recording it owns write_, the writer owns read_.
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};

    // End positions of the buffered blocks, oldest first (a ring indexed by
    // block number). The render thread's while buffering or growing, the
    // control side's otherwise.
    std::vector<std::uint64_t> block_ends_;
    std::uint64_t first_block_ = 0;
    std::uint64_t block_count_ = 0;

    std::atomic<std::uint64_t> overflow_frames_{0};
    std::mutex control_mutex_;
};

}  // namespace tarvio
