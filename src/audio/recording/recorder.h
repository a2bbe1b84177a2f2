// audio/recording: the master and per-deck recorders and their file writers.
//
// Recorder: writes a stream of audio blocks into one file at a time, as WAV
// written by the program or as MP3, Ogg Vorbis, Opus or FLAC through an
// ffmpeg encoder. While it does not record it keeps the most recent audio
// as a pre-roll, and a recording begins with that audio.
//
// The render thread only copies blocks into a RecordingBuffer (pre-roll or
// queue); a writer thread, one per recording, converts the samples and
// writes them to the file or the encoder. The file holds the pre-roll and
// then every block pushed while recording, in order. Blocks the writer
// could not keep up with are counted (frames_lost) and reported through
// on_error. A full disk is reported (and logged) at most once every few
// seconds while the same write keeps failing, and the file keeps what was
// written; a file whose folder is removed meanwhile is
// reported and written back under its name when the recording stops.
//
// WAV recordings are plain 44-byte-header files whose sizes are brought up
// to date every few seconds, so a killed program leaves a readable file. A
// WAV recording that reaches the size limit of the format goes on in
// name_2.wav, name_3.wav, ... without losing a frame; on_recording_continued
// reports each new file, and output_file() names it from then on.
//
// The class is split into files by concern:
//   recorder.cpp         settings, pre-roll, queries
//   recorder_session.cpp starting and stopping, the writer thread
//
// Threads:
// - Render thread: buffer_frames, write_frames, push_block. They never
//   allocate, lock or wait.
// - User-interface thread: construction, the setters, start_recording,
//   stop_recording, the queries. Start and stop are serialized by a mutex;
//   on_recording_started and on_recording_stopped run on this thread with
//   that mutex held, so they must not start or stop this recorder.
// - Ring helper thread (RingSetUp::in_background only): makes the pre-roll
//   ring once, under the settings mutex, in the buffer's growing mode.
// - Writer thread: on_error for failures while writing (and on the
//   calling thread for failures of start and stop); it must not start or
//   stop this recorder either.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/realtime/audio_tap.h"
#include "audio/realtime/error_repeat_limiter.h"
#include "audio/realtime/writer_wake.h"
#include "audio/recording/recording_buffer.h"
#include "audio/recording/recording_sink.h"
#include "config/defaults.h"
#include "utils/ffmpeg_availability.h"
#include "utils/record.h"

namespace tarvio {

class OutputFileGuard;

class Recorder : public AudioTap {
  public:
    static constexpr double MAX_PRE_ROLL_SECONDS = 120.0;
    static constexpr int MIN_BITRATE = 64;
    static constexpr int MAX_BITRATE = 320;
    /// How long the encoder may take to finish after its input is closed.
    static constexpr std::chrono::seconds ENCODER_CLOSE_TIMEOUT{10};

    /// When the pre-roll ring (tens of megabytes, all written once so the
    /// render thread never takes a first-touch page fault) is made: before
    /// the constructor returns, or on a helper thread while the caller goes
    /// on (start-up: the window need not wait for it). Until the helper is
    /// done the pre-roll keeps nothing; the setters, start_recording and
    /// the destructor wait for it.
    enum class RingSetUp { now, in_background };

    /// Applies the clamps: an unknown format becomes "wav", the bitrate
    /// 64-320, the pre-roll 0-120 s; a bit depth other than 16, 24 or 32
    /// becomes 16.
    explicit Recorder(int sample_rate = 44100, int channels = 2, int bit_depth = 16,
                      const std::string& format = "wav", int bitrate = 192,
                      double pre_roll_seconds = 30.0, RingSetUp ring_set_up = RingSetUp::now);
    /// Stops a running recording first, as stop_recording does.
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const int sample_rate;
    const int channels;

    std::function<void(const std::string& path)> on_recording_started;
    std::function<void(const std::string& path, std::int64_t frames)> on_recording_stopped;
    std::function<void(const std::string& message)> on_error;
    /// A WAV recording went on in a new file (the previous one is
    /// finished). Runs on the writer thread; must not start or stop this
    /// recorder.
    std::function<void(const std::string& finished, const std::string& next)>
        on_recording_continued;

    // --- Settings (user-interface thread) ---
    std::string format() const;
    int bitrate() const;
    int bit_depth() const;
    /// Each is ignored while recording.
    void set_format(const std::string& format);
    void set_bitrate(int bitrate);
    void set_bit_depth(int bit_depth);
    /// 0-120 s, at once, also while recording; 0 also empties the pre-roll.
    void set_pre_roll_seconds(double seconds);
    double get_pre_roll_seconds() const;
    /// false also empties the pre-roll.
    void set_pre_roll_enabled(bool enabled);
    /// Frames buffered / pre-roll limit, at most 1.0; 0.0 without a limit.
    double get_pre_roll_buffer_fill() const;
    /// Largest WAV file, header included, before the recording goes on in
    /// the next file; ignored while recording. The default is the most a
    /// WAV file can describe; tests lower it.
    void set_wav_file_limit(std::uint64_t bytes);
    /// Whether ffmpeg may be used: the program-wide check by default.
    void set_ffmpeg_available(bool available);
    /// Keys of the formats that can be recorded now, in table order.
    std::vector<std::string> get_available_formats() const;

    // --- Render thread ---
    /// Feeds the pre-roll; does nothing while recording.
    void buffer_frames(const float* block, std::size_t frames) noexcept;
    /// Queues a block for the file; does nothing while not recording.
    void write_frames(const float* block, std::size_t frames) noexcept;
    /// write_frames while recording, buffer_frames otherwise.
    void push_block(const float* block, std::size_t frames) noexcept override;

    // --- Recording (user-interface thread) ---
    /// Starts recording into `output_file`, or into a new file named
    /// recording_YYYYMMDD_HHMMSS.<ext> in `output_directory` (or the current
    /// folder). The file begins with the pre-roll. False when already
    /// recording or when the output cannot be opened.
    bool start_recording(const std::string& output_file = "",
                         const std::string& output_directory = "");
    /// Writes what is queued, finishes the file. False when not recording.
    bool stop_recording();
    /// stop_recording, for owners that end the recorder (the mixer's clean-up).
    void shutdown() override { stop_recording(); }

    // --- Queries (any thread) ---
    bool is_recording() const noexcept { return recording_.load(std::memory_order_acquire); }
    /// The file being written, or empty.
    std::string output_file() const;
    /// Frames written to the current file, pre-roll included.
    std::int64_t frames_recorded() const noexcept { return frames_recorded_.load(); }
    /// Blocks' frames lost because the writer fell behind, this recording.
    std::uint64_t frames_lost() const noexcept;
    /// Seconds since the recording started (pre-roll not counted); 0 idle.
    double get_recording_duration() const;
    /// get_recording_duration() as HH:MM:SS.
    std::string format_duration() const;
    /// Whole hours, minutes and seconds, each at least two digits.
    static std::string format_duration(double seconds);
    Record get_recording_info() const;

    /// The encoder's command line for a recording into `path`.
    static std::vector<std::string> encoder_command(const RecordingFormat& format, int sample_rate,
                                                    int channels, int bitrate,
                                                    const std::filesystem::path& path);

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t WRITE_CHUNK_FRAMES = 4096;
    /// How long the writer waits for audio when the ring is empty.
    static constexpr std::chrono::milliseconds WRITER_IDLE_WAIT{20};

    std::size_t pre_roll_limit_frames_() const;
    std::size_t ring_frames_for_(double pre_roll_seconds) const;
    void apply_pre_roll_();
    /// Returns once the ring made in the background (if any) is in place.
    void wait_for_ring_();
    std::filesystem::path choose_path_(const std::string& output_file,
                                       const std::string& output_directory,
                                       const std::string& extension) const;
    std::unique_ptr<RecordingSink> open_sink_(const std::filesystem::path& path,
                                              const RecordingFormat& format, int bitrate,
                                              int bit_depth, std::uint64_t wav_file_limit,
                                              std::string& error);
    void end_broken_session_();
    void continue_in_next_file_(const std::string& finished, const std::string& next);
    void writer_loop_(std::size_t pre_roll_frames);
    bool write_chunk_(const float* samples, std::size_t frames, bool pre_roll);
    void check_losses_();
    void restore_removed_file_();
    /// Calls on_error, and writes `log_line` (when given) to the log, unless
    /// the same message passed only moments ago (ErrorRepeatLimiter).
    void report_error_(const std::string& message, const std::string& log_line = {});

    // Start and stop (and the release of a broken-off recording) hold
    // session_mutex_; settings, output_file_ and start_time_ are read and
    // written under mutex_, which is only ever held briefly.
    std::mutex session_mutex_;
    mutable std::mutex mutex_;
    std::string format_;
    int bitrate_;
    int bit_depth_;
    std::uint64_t wav_file_limit_;
    double pre_roll_seconds_;
    bool pre_roll_enabled_ = true;
    FfmpegAvailability ffmpeg_available_;

    RecordingBuffer buffer_;
    std::mutex ring_set_up_mutex_;  // serializes wait_for_ring_
    std::thread ring_set_up_;       // makes the pre-roll ring (RingSetUp::in_background)

    // The current recording: set up by start_recording, used by the writer
    // thread while it runs, released by stop_recording (or by the next
    // start after an encoder broke off).
    std::atomic<bool> recording_{false};
    std::string output_file_;
    std::string session_file_;  // output_file_ for the writer, fixed per recording
    Clock::time_point start_time_;
    std::unique_ptr<RecordingSink> sink_;
    std::unique_ptr<OutputFileGuard> guard_;
    std::thread writer_;
    std::atomic<bool> finish_requested_{false};
    WriterWake writer_wake_;  // woken when a stop is requested
    std::mutex writer_done_mutex_;
    std::condition_variable writer_done_cv_;
    bool writer_done_ = false;
    std::atomic<std::int64_t> frames_recorded_{0};
    std::atomic<std::uint64_t> overflow_at_start_{0};

    // Writer thread only.
    std::vector<float> chunk_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t overflow_reported_ = 0;
    ErrorRepeatLimiter error_limiter_;  // any thread that reports
    bool removal_reported_ = false;
};

}  // namespace tarvio
