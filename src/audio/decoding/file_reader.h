// FileReader: a deck's file audio as the render thread takes it, by frame
// number, interleaved stereo at the engine's rate. Either resident (a whole
// decoded file in memory, nothing read any more) or streaming: a thread of
// its own decodes the file (a FrameSource) ahead of the play position into
// buffers made when the reader is made:
// - the head: the first kHeadSeconds of the file, decoded first and kept,
//   so that Play, Stop (back to the start) and the wrap of a loop always
//   find their frames; a file no longer than the head is read once and
//   stays whole in it;
// - the ring: kRingSeconds around the play position, filled up to
//   kAheadSeconds ahead of it and keeping up to kBehindSeconds behind it
//   (a short seek back finds its frames without reading the file again).
//   Five seconds ahead ride out a slow disk or a busy machine (the reader
//   tops the ring up whenever half a second has been played, which takes
//   a few milliseconds of decoding), at 3 MB a deck (48 kHz), so 128
//   decks need less than 400 MB.
// Buffers are written (and so in memory) before use and never freed while
// the reader lives; the render thread touches nothing else.
//
// The render thread reads between begin_read() and end_read(): spans of
// frames that are ready, nothing for frames that are not (the deck then
// waits, or plays silence and goes on, DeckRenderer decides). The reader
// thread writes only ring slots outside the published window; before it
// reuses slots it moves the window and waits until no read is in
// progress, so the render thread never waits for it and never sees a
// slot change under it.
//
// Threads: construction and destruction on control threads (destruction
// stops and joins the reader thread; the mixer's cache hands readers to the
// deferred releaser, never to the render thread); begin_read, span,
// end_read and note_late on the render thread only (one at a time);
// prefetch and the observers on any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/decoding/decoded_audio.h"
#include "audio/decoding/frame_source.h"

namespace tarvio {

class FileReader {
  public:
    static constexpr double kHeadSeconds = 2.0;
    static constexpr double kRingSeconds = 6.0;
    static constexpr double kAheadSeconds = 5.0;
    static constexpr double kBehindSeconds = 1.0;

    /// Resident: the whole decoded file.
    explicit FileReader(std::shared_ptr<const DecodedAudio> audio);
    /// Streaming from `source` at `sample_rate`; starts the reader thread.
    FileReader(std::unique_ptr<FrameSource> source, int sample_rate);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // --- Any thread ---
    bool streaming() const noexcept { return source_ != nullptr; }
    /// The whole decoded file of a resident reader; null when streaming.
    const std::shared_ptr<const DecodedAudio>& resident() const noexcept { return audio_; }
    int sample_rate() const noexcept { return sample_rate_; }
    /// Frames of the file known now; final once length_final().
    std::int64_t length() const noexcept;
    bool length_final() const noexcept;
    double duration_seconds() const noexcept;
    int file_sample_rate() const noexcept;
    int file_channels() const noexcept;
    /// The file could not be read any more.
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
    std::string error() const;
    /// Bytes the reader has taken from the disk.
    std::uint64_t bytes_read() const noexcept;
    /// Frames played as silence because the reader was late.
    std::uint64_t late_frames() const noexcept { return late_frames_.load(); }
    /// Frames from `frame` on are ready for the render thread.
    bool ready_at(std::int64_t frame) const noexcept;
    /// Asks the reader to have the frames from `frame` on ready (a deck
    /// that seeks while it does not play).
    void prefetch(std::int64_t frame) noexcept;
    /// Waits until ready_at(frame), the end, a failure or the time limit
    /// (tests and benchmarks; never on the render thread).
    bool wait_ready(std::int64_t frame, std::chrono::milliseconds limit) const;

    // --- Render thread ---
    struct Span {
        const float* samples = nullptr;
        std::size_t frames = 0;
    };
    void begin_read() noexcept;
    /// Up to `max` ready frames from `frame` on, in one piece; none when
    /// `frame` is not ready.
    Span span(std::int64_t frame, std::size_t max) const noexcept;
    /// The head of the file is being read for the first time: nothing can
    /// be played yet, however long it takes (valid during a read).
    bool opening() const noexcept { return read_head_ == 0 && !failed(); }
    /// Where the frames from `frame` on lie, for a prefetch of the memory
    /// only: outside begin_read ... end_read the reader thread may be
    /// writing them, so they must not be read.
    Span prefetch_span(std::int64_t frame, std::size_t max) const noexcept;
    /// Ends the read; `next` is where the next block starts.
    void end_read(std::int64_t next) noexcept;
    /// Counts frames played as silence because they were not ready.
    void note_late(std::size_t frames) noexcept {
        late_frames_.fetch_add(frames, std::memory_order_relaxed);
    }
    /// Render-thread bookkeeping of DeckRenderer: blocks the deck has
    /// waited for its frames, whether the last block was late, and where
    /// the last block played ended (-1: none yet).
    int waited_blocks = 0;
    bool late_episode = false;
    std::int64_t played_to = -1;

  private:
    struct Window {
        std::int64_t start;
        std::int64_t count;
    };
    static std::uint64_t pack_(Window w) noexcept {
        return (static_cast<std::uint64_t>(w.start) << 24) | static_cast<std::uint64_t>(w.count);
    }
    static Window unpack_(std::uint64_t v) noexcept {
        return {static_cast<std::int64_t>(v >> 24), static_cast<std::int64_t>(v & 0xFFFFFF)};
    }

    void run_();
    bool fill_head_();
    bool step_();
    void publish_(std::uint64_t window, std::memory_order order) noexcept;
    void move_window_(Window w);
    void wake_reader_() noexcept;

    const int sample_rate_;
    std::shared_ptr<const DecodedAudio> audio_;  // resident only
    std::unique_ptr<FrameSource> source_;        // streaming only
    std::int64_t resident_length_ = 0;

    // Streaming buffers, made at construction.
    std::int64_t head_capacity_ = 0;
    std::int64_t ring_frames_ = 0;
    std::int64_t ahead_frames_ = 0;
    std::int64_t behind_frames_ = 0;
    std::int64_t step_frames_ = 0;
    std::vector<float> head_;
    std::vector<float> ring_;
    const float* head_data_ = nullptr;

    // Published by the reader thread.
    std::atomic<std::int64_t> head_frames_{0};
    std::atomic<std::uint64_t> window_{0};
    std::atomic<bool> failed_{false};
    std::atomic<bool> at_end_{false};
    // Published by the render thread (and prefetch).
    std::atomic<std::int64_t> interest_{0};
    std::atomic<bool> reading_{false};
    std::atomic<std::uint32_t> wake_count_{0};
    std::atomic<std::uint64_t> late_frames_{0};
    std::atomic<bool> stop_{false};

    // Render thread's view during a read.
    std::int64_t read_head_ = 0;
    Window read_window_{0, 0};

    // Reader thread's own.
    Window window_own_{0, 0};
    std::int64_t source_position_ = 0;
    std::string error_;  // written before failed_ is set
    std::thread thread_;
};

}  // namespace tarvio
