// StreamHandler: a network stream (an "http://" or "https://" address, an
// Icecast or Shoutcast radio, anything ffmpeg reads) as a deck's live source.
// A reader thread runs ffmpeg as a child that decodes the stream to 16-bit
// stereo PCM at the engine's rate, converts its output to float blocks and
// keeps the newest ten seconds of them in a queue; the mixer takes exactly
// the frames it asks for on every block, silence where nothing has arrived.
// When the decoder's output ends, a new decoder starts at once, unless
// decoders keep ending without playing (a server that is down or refuses
// the login): then after growing pauses (StreamHandlerRestartDelay), which
// stop ends at once. Failures to start one are retried as the reconnect
// settings say.
//
// Threads:
// - start, stop, set_reconnect_settings, get_status, has_data, clear_buffer,
//   the callbacks' assignment and the destructor: user-interface thread.
// - get_audio_data: render thread; copies under a lock that is held only for
//   queue operations and copies, never while the pipe is read, and counts
//   the frames it took (frames_heard, read on any thread).
// - The reader thread starts decoders, reads them and appends to the queue.
//   on_connected, on_disconnected and on_error (except the one from start)
//   run on it. After stop returns no callback runs and no decoder started
//   by this source is alive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sources/source_handler.h"
#include "utils/record.h"

namespace tarvio {

class StreamHandler : public SourceHandler {
  public:
    /// Bytes read from the decoder at a time: 4096 stereo 16-bit frames.
    static constexpr std::size_t kReadBytes = 16384;
    /// Seconds of decoded audio the queue keeps at most.
    static constexpr int kBufferSeconds = 10;

    explicit StreamHandler(std::string url, int sample_rate = 44100);
    /// Runs stop().
    ~StreamHandler() override;
    StreamHandler(const StreamHandler&) = delete;
    StreamHandler& operator=(const StreamHandler&) = delete;

    /// Called after every successful start of a decoder.
    std::function<void()> on_connected;
    /// Called after an unexpected failure inside the reader loop.
    std::function<void()> on_disconnected;

    /// False, after on_error("FFmpeg not found. Please install FFmpeg."),
    /// when ffmpeg is not available; true when already running; else starts
    /// the reader thread and returns true (even for an unreachable address).
    bool start() override;
    /// Ends the decoder (terminate, kill after 2 s) and the reader thread
    /// (waited for up to 2 s). The queued audio stays.
    void stop() override;
    /// Set by start, cleared only by stop (also after giving up).
    bool is_running() const override;
    /// True while a decoder is believed to be delivering.
    bool is_connected() const;

    /// Exactly `frames` stereo frames: queued audio, then silence. False
    /// only when ffmpeg is not available.
    bool get_audio_data(float* out, std::size_t frames) noexcept override;
    /// True when at least one decoded block is queued.
    bool has_data() const;
    /// Empties the queue.
    void clear_buffer();
    /// Frames queued.
    std::size_t buffered_frames() const;
    /// Frames of decoded audio the render thread has taken so far (silence
    /// given in their place not counted): whether a playing stream is
    /// heard, for a watch on another thread. Any thread.
    std::uint64_t frames_heard() const noexcept {
        return frames_heard_.load(std::memory_order_relaxed);
    }
    /// Playing without audio heard for a while: the deck's row says it is
    /// still connecting. Set by the interface's watch (StreamDeckWatch);
    /// any thread.
    bool awaiting_audio() const noexcept { return awaiting_audio_.load(); }
    /// The previous value.
    bool set_awaiting_audio(bool awaiting) noexcept { return awaiting_audio_.exchange(awaiting); }

    /// Stored unchanged; the reader thread uses them at its next decision.
    void set_reconnect_settings(bool auto_reconnect = true, int reconnect_wait = 5,
                                int max_attempts = 5);
    bool auto_reconnect() const;
    int reconnect_wait() const;
    int max_reconnect_attempts() const;

    /// url (its password shown as "***"), connected, running, title, genre,
    /// bitrate, buffer_samples, buffer_seconds.
    Record get_status() const;

    const std::string& url() const;
    int sample_rate() const;

    /// The decoder's command line for `url` at `sample_rate`; an address
    /// with a login is not on it (see StreamDecoderLauncher).
    static std::vector<std::string> decoder_command(const std::string& url, int sample_rate);

    struct Shared;
    struct Run;

  private:
    std::shared_ptr<Shared> shared_;  // shared with reader threads
    std::shared_ptr<Run> run_;        // the current start's reader; null when stopped
    std::atomic<bool> is_running_{false};
    std::atomic<bool> warned_unavailable_{false};
    std::atomic<std::uint64_t> frames_heard_{0};  // counted by the render thread
    std::atomic<bool> awaiting_audio_{false};
};

}  // namespace tarvio
