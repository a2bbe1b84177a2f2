// Recorder: settings, the pre-roll and the queries.
#include "audio/recording/recorder.h"

#include "audio/recording/output_file_guard.h"
#include "audio/recording/wav_file_sink.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <mutex>

#include <fmt/format.h>

#include "config/defaults.h"
#include "utils/helpers.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// Room for live audio on top of the pre-roll, for the time the writer takes
// to write the pre-roll and for stalls of the disk or the encoder.
constexpr double LIVE_HEADROOM_SECONDS = 10.0;
// Pre-roll blocks are expected to hold at least this many frames; with
// smaller ones the pre-roll keeps fewer seconds than asked.
constexpr std::size_t MIN_BLOCK_FRAMES = 256;

std::string known_format(const std::string& format) {
    // An unknown key falls back to "wav", so format_ always names an entry of the format table and
    // later lookups of it find one.
    return find_recording_format(format) != nullptr ? format : "wav";
}

int clamp_bitrate(int bitrate) {
    return std::clamp(bitrate, Recorder::MIN_BITRATE, Recorder::MAX_BITRATE);
}

double clamp_pre_roll(double seconds) {
    // NaN compares false with everything and would pass through std::clamp unchanged, so it
    // becomes 0 first.
    if (std::isnan(seconds))
        return 0.0;
    return std::clamp(seconds, 0.0, Recorder::MAX_PRE_ROLL_SECONDS);
}

// A file-size limit (RLIMIT_FSIZE) would otherwise end the program when a
// recording reaches it; ignored, the write fails like on a full disk.
void ignore_file_size_signal() {
#ifdef SIGXFSZ
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Only the default disposition is replaced; a handler or ignore set elsewhere in the
        // program stays. call_once runs the check once per process, however many recorders are
        // built.
        if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            std::signal(SIGXFSZ, SIG_IGN);
    });
#endif
}

int known_bit_depth(int bits) {
    if (bits == 16 || bits == 24 || bits == 32)
        return bits;
    get_logger("recorder")->warn("Unsupported bit depth {}, using 16", bits);
    return 16;
}

}  // namespace

// The buffer's last argument is derived from the longest pre-roll plus headroom, divided by the
// smallest expected block: at 44100 Hz, 130 s × 44100 = 5733000 frames, / 256 = 22394, + 16 =
// 22410.
Recorder::Recorder(int sample_rate, int channels, int bit_depth, const std::string& format,
                   int bitrate, double pre_roll_seconds, RingSetUp ring_set_up)
    : sample_rate(sample_rate > 0 ? sample_rate : 44100),
      channels(channels > 0 ? channels : 2),
      format_(known_format(format)),
      bitrate_(clamp_bitrate(bitrate)),
      bit_depth_(known_bit_depth(bit_depth)),
      wav_file_limit_(WavFileSink::Options{}.max_file_bytes),
      pre_roll_seconds_(clamp_pre_roll(pre_roll_seconds)),
      // One frame until the helper has made the real ring.
      buffer_(this->channels,
              ring_set_up == RingSetUp::now ? ring_frames_for_(pre_roll_seconds_) : 1,
              static_cast<std::size_t>((MAX_PRE_ROLL_SECONDS + LIVE_HEADROOM_SECONDS) *
                                       this->sample_rate) /
                      MIN_BLOCK_FRAMES +
                  16) {
    ignore_file_size_signal();
    check_ffmpeg_in_background();  // asked once per run; read when first needed
    // chunk_ holds WRITE_CHUNK_FRAMES interleaved samples, 4096 × 2 = 8192 floats for stereo;
    // bytes_ allows 4 bytes per sample, enough for 32-bit output, so write_chunk_ never resizes
    // it.
    chunk_.resize(WRITE_CHUNK_FRAMES * static_cast<std::size_t>(this->channels));
    bytes_.resize(chunk_.size() * 4);
    // The limit is set before any helper starts, so even the one-frame ring has one;
    // apply_pre_roll_ later cuts it to what the ring holds.
    buffer_.set_limit(pre_roll_limit_frames_());
    if (ring_set_up == RingSetUp::in_background) {
        // The helper holds mutex_ while apply_pre_roll_ grows the placeholder ring to the size for
        // pre_roll_seconds_ and sets the real limit, so settings calls wait until it is done.
        ring_set_up_ = std::thread([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            apply_pre_roll_();
        });
    }
}

Recorder::~Recorder() {
    // The helper is joined first, before a stop resets the buffer and before the ring and mutexes
    // it uses are destroyed.
    wait_for_ring_();
    if (is_recording())
        stop_recording();
    // session_mutex_ keeps this clean-up from overlapping a start or stop; end_broken_session_
    // joins a writer that ended on a broken pipe and closes its sink.
    std::lock_guard<std::mutex> session(session_mutex_);
    end_broken_session_();
}

// ---- Settings --------------------------------------------------------------------

std::string Recorder::format() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

int Recorder::bitrate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bitrate_;
}

int Recorder::bit_depth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bit_depth_;
}

void Recorder::set_format(const std::string& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Format, bitrate and bit depth are read once in start_recording, so a change made while
    // recording is dropped rather than kept for the next one.
    if (!is_recording())
        format_ = known_format(format);
}

void Recorder::set_bitrate(int bitrate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!is_recording())
        bitrate_ = clamp_bitrate(bitrate);
}

void Recorder::set_bit_depth(int bit_depth) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!is_recording())
        bit_depth_ = known_bit_depth(bit_depth);
}

void Recorder::set_wav_file_limit(std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!is_recording())
        wav_file_limit_ = bytes;
}

void Recorder::set_pre_roll_seconds(double seconds) {
    // Waiting for the helper first means this call returns with the ring at its final size and the
    // limit set from the new value.
    wait_for_ring_();
    std::lock_guard<std::mutex> lock(mutex_);
    pre_roll_seconds_ = clamp_pre_roll(seconds);
    apply_pre_roll_();
}

double Recorder::get_pre_roll_seconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pre_roll_seconds_;
}

void Recorder::set_pre_roll_enabled(bool enabled) {
    wait_for_ring_();
    std::lock_guard<std::mutex> lock(mutex_);
    pre_roll_enabled_ = enabled;
    apply_pre_roll_();
}

void Recorder::set_ffmpeg_available(bool available) {
    std::lock_guard<std::mutex> lock(mutex_);
    ffmpeg_available_ = available;
}

std::vector<std::string> Recorder::get_available_formats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> keys;
    // Native formats are always listed; the others only when ffmpeg may be used, in the order of
    // RECORDING_FORMATS.
    for (const auto& f : RECORDING_FORMATS)
        if (f.native || ffmpeg_available_)
            keys.push_back(f.key);
    return keys;
}

// ---- Pre-roll ------------------------------------------------------------------------

std::size_t Recorder::pre_roll_limit_frames_() const {
    if (!pre_roll_enabled_)
        return 0;
    // Truncates toward zero: 30 s at 44100 Hz gives 1323000 frames.
    return static_cast<std::size_t>(static_cast<double>(sample_rate) * pre_roll_seconds_);
}

std::size_t Recorder::ring_frames_for_(double pre_roll_seconds) const {
    // The ring holds the pre-roll plus LIVE_HEADROOM_SECONDS of live audio: 30 s at 44100 Hz gives
    // (30 + 10) × 44100 = 1764000 frames.
    return static_cast<std::size_t>((pre_roll_seconds + LIVE_HEADROOM_SECONDS) * sample_rate);
}

void Recorder::apply_pre_roll_() {
    // A longer pre-roll needs a larger ring, which can only be made while
    // the ring is the pre-roll (not recording); until then the limit stays
    // what the present ring holds beside the live headroom.
    const std::size_t limit = pre_roll_limit_frames_();
    const std::size_t needed = ring_frames_for_(pre_roll_seconds_);
    // The ring is only ever grown here, never shrunk, so a shorter pre-roll keeps the larger ring.
    if (needed > buffer_.capacity())
        buffer_.grow(needed);
    const std::size_t headroom = ring_frames_for_(0.0);
    const std::size_t capacity = buffer_.capacity();
    // The limit leaves ring_frames_for_(0.0) frames free for live audio. If grow has not enlarged
    // the ring, a 60 s request on a 40 s ring at 44100 Hz gives min(2646000, 1764000 − 441000) =
    // 1323000 frames.
    buffer_.set_limit(std::min(limit, capacity > headroom ? capacity - headroom : 0));
}

void Recorder::wait_for_ring_() {
    // The mutex keeps two callers from joining the same thread at once, which std::thread does not
    // allow.
    std::lock_guard<std::mutex> lock(ring_set_up_mutex_);
    if (ring_set_up_.joinable())
        ring_set_up_.join();
}

double Recorder::get_pre_roll_buffer_fill() const {
    // Only the limit is read under mutex_; the buffered count is read after the lock is released.
    // For example, 661500 buffered frames of a 1323000 limit give 0.5.
    std::size_t limit = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        limit = pre_roll_limit_frames_();
    }
    if (limit == 0)
        return 0.0;
    const double fill = static_cast<double>(buffer_.buffered_frames()) / static_cast<double>(limit);
    return std::min(fill, 1.0);
}

void Recorder::buffer_frames(const float* block, std::size_t frames) noexcept {
    // The Accept mode lets the buffer decide whether the block is taken, so these render-thread
    // entry points check no recorder state themselves.
    buffer_.push(block, frames, RecordingBuffer::Accept::pre_roll);
}

void Recorder::write_frames(const float* block, std::size_t frames) noexcept {
    buffer_.push(block, frames, RecordingBuffer::Accept::live);
}

void Recorder::push_block(const float* block, std::size_t frames) noexcept {
    buffer_.push(block, frames, RecordingBuffer::Accept::any);
}

// ---- Queries -------------------------------------------------------------------------

std::string Recorder::output_file() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_file_;
}

std::uint64_t Recorder::frames_lost() const noexcept {
    // overflow_frames counts over the buffer's whole life; subtracting the count saved in
    // start_recording leaves this recording's losses.
    return buffer_.overflow_frames() - overflow_at_start_.load();
}

double Recorder::get_recording_duration() const {
    // An idle query returns before locking, so it never waits on mutex_.
    if (!is_recording())
        return 0.0;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::chrono::duration<double>(Clock::now() - start_time_).count();
}

std::string Recorder::format_duration() const {
    return format_duration(get_recording_duration());
}

std::string Recorder::format_duration(double seconds) {
    // Negative values become 0 and fractions are dropped: 3725.9 s gives 3725, which is 01:02:05.
    const auto total = static_cast<long long>(std::max(0.0, seconds));
    return fmt::format("{:02}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
}

Record Recorder::get_recording_info() const {
    Record info;
    // These three are gathered before locking because two of them take mutex_ themselves, and
    // std::mutex is not recursive.
    const bool recording = is_recording();
    const double duration = get_recording_duration();
    const double fill = get_pre_roll_buffer_fill();
    std::lock_guard<std::mutex> lock(mutex_);
    info.set("is_recording", Value{recording});
    info.set("output_file", output_file_.empty() ? Value{} : Value{output_file_});
    info.set("format", Value{format_});
    info.set("sample_rate", sample_rate);
    info.set("channels", channels);
    info.set("bit_depth", bit_depth_);
    info.set("bitrate", bitrate_);
    info.set("duration", Value{duration});
    info.set("frames_recorded", Value{std::int64_t{frames_recorded_.load()}});
    info.set("pre_roll_seconds", Value{pre_roll_seconds_});
    info.set("pre_roll_buffer_fill", Value{fill});
    info.set("frames_lost", Value{static_cast<std::int64_t>(frames_lost())});
    return info;
}

}  // namespace tarvio
