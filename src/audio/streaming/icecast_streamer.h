// audio/streaming: the live stream to an Icecast server.
//
// IcecastStreamer: sends the master output live to an Icecast server. An
// ffmpeg child (IcecastConnection) reads raw 16-bit samples on its standard
// input, encodes them as MP3 or Ogg Vorbis and delivers them as a source to
// a mount point. The render thread only puts blocks into a bounded queue
// (BlockQueue: a full queue drops its oldest block and counts it); a writer
// thread converts them and writes them to the child. When the connection is
// lost the streamer reports it (a login the server refused as such, found
// out by IcecastLoginProbe) and, if so configured, starts again after a
// pause, for as long as it takes; a login refused kLoginRefusalLimit times
// in a row ends the retries. Every error becomes last_error; while
// the same error keeps repeating it reaches on_error and the log only once
// every ErrorRepeatLimiter::kInterval, the log line counting the repeats
// held back. A start by the user reports afresh.
//
// The stream counts as on air once the server has taken it: the sender
// speaks Icecast's source protocol without reading the server's answer, and
// a server that refuses the login, a closed port or a full mount end it
// within a fraction of a second, so a sender that has taken audio for
// kAcceptanceTime is on air. Only then is on_streaming_started called (once
// per start by the user); what happens to the connection after that
// reaches on_connection_event.
//
// The source password never reaches the child's command line, its
// environment, a log line, an error text or a callback argument.
//
// The class is split into files by concern:
//   icecast_streamer.cpp         configuration, queries, the queue, the tap
//   icecast_streamer_session.cpp start, stop, the writer thread,
//                                connection loss and reconnecting
//
// Threads:
// - Render thread: write_frames / push_block. While streaming it copies
//   the block into the queue; otherwise it returns at once. It never locks
//   or waits (connecting again is the writer thread's work).
// - User-interface thread: construction, update_config, start_streaming,
//   stop_streaming, the queries.
// - Writer thread (one at a time): takes blocks from the queue, writes them
//   to the child, notices a lost connection and reconnects.
// - The callbacks run on the thread that caused them (the user-interface
//   thread for its own calls, the writer thread for losses and
//   reconnections) with the streamer's (re-entrant) lock held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/realtime/audio_tap.h"
#include "audio/realtime/block_queue.h"
#include "audio/realtime/error_repeat_limiter.h"
#include "audio/realtime/writer_wake.h"
#include "audio/streaming/stream_config.h"
#include "utils/ffmpeg_availability.h"
#include "utils/record.h"

namespace tarvio {

class IcecastConnection;

class IcecastStreamer : public AudioTap {
  public:
    /// `max_block_frames`: the longest block the queue holds in one piece
    /// (the engine's buffer size); longer blocks take several places.
    explicit IcecastStreamer(int sample_rate = 44100, int channels = 2,
                             const Record& config = Record(), std::size_t max_block_frames = 2048);
    /// Stops without notification, ends reconnecting and the writer.
    ~IcecastStreamer() override;
    IcecastStreamer(const IcecastStreamer&) = delete;
    IcecastStreamer& operator=(const IcecastStreamer&) = delete;

    const int sample_rate;
    const int channels;

    /// What became of the connection after a start, as the presenter must
    /// hear it.
    enum class ConnectionEvent {
        lost,           // the stream was on air and its connection ended
        not_connected,  // a start the server never took (once per start)
        back_on_air,    // on air again after a loss
        login_refused,  // the server refused the login; retried as set
        gave_up,        // refused kLoginRefusalLimit times in a row: no more retries
    };

    /// The stream is on air (the server took it) for the first time since
    /// the user's start.
    std::function<void(const std::string& url)> on_streaming_started;
    /// `reconnecting`: whether another start will follow by itself.
    std::function<void(ConnectionEvent event, bool reconnecting)> on_connection_event;
    std::function<void(const std::string& url, std::int64_t frames)> on_streaming_stopped;
    std::function<void(const std::string& message)> on_error;

    /// Reported in place of "Livestream connection lost." when ffmpeg says
    /// that the server refused the source login (HTTP 401 or 403).
    static constexpr const char* kLoginRefusedText = "Livestream login refused by the server.";
    /// Refused logins in a row after which no new start follows.
    static constexpr int kLoginRefusalLimit = 3;
    /// How long a sender must have taken audio to count as on air.
    static constexpr std::chrono::milliseconds kAcceptanceTime{1500};

    // --- Configuration (user-interface thread) ---
    /// Normalises the configuration and resizes the queue; a running stream
    /// goes on with the connection it has.
    void update_config(const Record& config);
    StreamConfig config() const;
    std::optional<std::string> get_configuration_error() const;
    bool is_configured() const { return !get_configuration_error(); }
    std::string get_public_stream_url() const;
    /// Whether ffmpeg may be used: the program-wide check by default.
    void set_ffmpeg_available(bool available);

    // --- Streaming (user-interface thread) ---
    /// True when a stream runs (also when it ran already).
    bool start_streaming();
    /// Whether a stream was running. Also ends the wait for a reconnect
    /// (then answering false, with the stop notification when `notify`).
    bool stop_streaming(bool notify = true);
    /// Stops without notification and cancels a pending reconnect.
    void shutdown() override;

    // --- Render thread ---
    void write_frames(const float* block, std::size_t frames) noexcept;
    void push_block(const float* block, std::size_t frames) noexcept override {
        write_frames(block, frames);
    }

    // --- Queries (any thread) ---
    bool is_streaming() const noexcept { return streaming_.load(std::memory_order_acquire); }
    /// The server has taken the current connection (see kAcceptanceTime).
    bool is_on_air() const noexcept { return on_air_.load(std::memory_order_acquire); }
    std::string last_error() const;
    /// A lost connection is being re-established (waiting or connecting).
    /// Takes no lock: the interface asks it while a reconnect attempt runs.
    bool is_reconnecting() const;
    std::int64_t frames_streamed() const noexcept { return frames_streamed_.load(); }
    std::int64_t frames_dropped() const;
    /// Blocks waiting in the queue.
    std::size_t queued_blocks() const;
    Record get_stream_info() const;

    /// The sender's command line for this configuration, without the
    /// password (see IcecastConnection).
    static std::vector<std::string> sender_command(const StreamConfig& config, int sample_rate,
                                                   int channels);

  private:
    using Clock = std::chrono::steady_clock;
    struct Writer {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    };

    std::size_t queue_frames_(std::size_t frames) const;
    std::int64_t frames_of_(std::uint64_t queue_frames) const;
    void resize_queue_(int blocks);
    void empty_queue_();
    bool pop_block_(std::uint64_t generation, float* out, std::size_t& frames);
    void report_error_(const std::string& message);
    void connection_lost_(const std::string& message);
    void accept_if_due_();
    void tell_(ConnectionEvent event, bool reconnecting);
    void try_reconnect_();
    void ensure_writer_();
    void end_writer_();
    void join_ended_writers_(std::chrono::milliseconds wait);
    void writer_loop_(std::uint64_t generation, std::shared_ptr<std::atomic<bool>> done);
    bool handle_block_(std::uint64_t generation, const float* samples, std::size_t frames,
                       std::vector<std::uint8_t>& bytes);

    const std::size_t max_queue_frames_;
    // How long one block of the engine lasts: the writer's pace while its
    // queue is empty.
    const std::chrono::microseconds block_period_;

    mutable std::recursive_mutex lock_;
    StreamConfig config_;
    FfmpegAvailability ffmpeg_available_;
    bool manual_stop_ = false;
    // Written under lock_; read without it by is_reconnecting(), so that
    // the interface never waits for a reconnect attempt.
    std::atomic<bool> reconnect_pending_{false};
    Clock::time_point next_reconnect_time_{};
    Clock::time_point streaming_start_time_{};
    std::string last_error_;
    ErrorRepeatLimiter error_limiter_;       // under lock_
    std::atomic<bool> reconnecting_{false};  // start_streaming runs for a reconnect
    // A lost connection is being closed and judged (retry or give up): the
    // stream counts as reconnecting meanwhile, never as stopped.
    std::atomic<bool> handling_loss_{false};
    std::shared_ptr<IcecastConnection> connection_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> on_air_{false};  // written under lock_
    std::atomic<std::int64_t> frames_streamed_{0};
    // Under lock_, for the connection events: since the user's start,
    // whether the stream was ever on air, whether a failure was told, and
    // the logins refused in a row.
    bool on_air_since_start_ = false;
    bool failure_told_ = false;
    int refusals_in_a_row_ = 0;

    // The queue. The render thread finds it through queue_ (null while it
    // is being replaced) and marks its push in producer_busy_; the writer
    // takes blocks under queue_mutex_, which a replacement also holds.
    std::mutex queue_mutex_;
    std::unique_ptr<BlockQueue> queue_owner_;
    std::atomic<BlockQueue*> queue_{nullptr};
    std::atomic<bool> producer_busy_{false};
    std::atomic<std::uint64_t> render_dropped_{0};  // queue frames, queue being replaced
    std::uint64_t dropped_base_ = 0;                // queue frames, since the start
    std::uint64_t queue_dropped_baseline_ = 0;
    std::uint64_t render_dropped_baseline_ = 0;

    // Writers: the current one and ended ones not yet joined.
    std::atomic<std::uint64_t> writer_generation_{0};
    WriterWake writer_wake_;  // woken when a writer's generation ends
    std::unique_ptr<Writer> writer_;
    std::vector<std::unique_ptr<Writer>> ended_writers_;
};

}  // namespace tarvio
