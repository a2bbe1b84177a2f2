// Recorder: starting and stopping a recording, and the writer thread.
#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>

#include "audio/decoding/pcm_conversion.h"
#include "audio/recording/encoder_sink.h"
#include "audio/recording/output_file_guard.h"
#include "audio/recording/recorder.h"
#include "audio/recording/recording_file_claim.h"
#include "audio/recording/wav_file_sink.h"
#include "config/defaults.h"
#include "utils/helpers.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

Logger recorder_log() {
    // The logger is looked up once and shared by every later call.
    static auto log = get_logger("recorder");
    return log;
}

std::string lower(std::string text) {
    // Each char is passed to tolower as unsigned char, because a negative value other than EOF is
    // undefined for it.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// ---- Start -------------------------------------------------------------------------

bool Recorder::start_recording(const std::string& output_file,
                               const std::string& output_directory) {
    // The helper may still be growing the ring, and begin_recording below turns that same ring
    // into the queue.
    wait_for_ring_();  // the pre-roll ring is also the recording's queue
    std::lock_guard<std::mutex> session(session_mutex_);
    if (is_recording())
        return false;
    // A recording whose encoder broke off left its thread and sink behind; they are released
    // before sink_ and writer_ are set again.
    end_broken_session_();
    error_limiter_.reset();  // a new recording's failures are news

    const RecordingFormat* entry = nullptr;
    int bitrate = 0;
    int bit_depth = 0;
    std::uint64_t wav_file_limit = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entry = find_recording_format(format_);
        // Without ffmpeg the setting itself becomes "wav", so format() reports what is actually
        // recorded.
        if (!entry->native && !ffmpeg_available_) {
            recorder_log()->info("FFmpeg not available, falling back to WAV format");
            format_ = "wav";
            entry = find_recording_format(format_);
        }
        bitrate = bitrate_;
        bit_depth = bit_depth_;
        wav_file_limit = wav_file_limit_;
    }

    std::string error;
    std::filesystem::path path;
    try {
        // Choosing the path, creating folders and claiming the file can throw filesystem errors;
        // every failure ends in the single report below.
        path = choose_path_(output_file, output_directory, entry->extension);
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        // A file that is there already is never written over.
        if (auto claimed = RecordingFileClaim::claim(path, error)) {
            // The claim may settle on another name than asked; the sink and the guard then use
            // that name.
            path = *claimed;
            sink_ = open_sink_(path, *entry, bitrate, bit_depth, wav_file_limit, error);
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!sink_) {
        // open_sink_ may have set guard_ before the encoder failed to start; it is dropped so
        // nothing watches a file that is not recorded.
        guard_.reset();
        recorder_log()->error("Error starting recording: {}", error);
        report_error_("Failed to start recording: " + error);
        return false;
    }

    overflow_at_start_ = buffer_.overflow_frames();
    overflow_reported_ = 0;
    removal_reported_ = false;
    // begin_recording returns the number of frames kept as pre-roll; the writer writes exactly
    // that many first and names them pre-roll in its error messages.
    const std::size_t pre_roll = buffer_.begin_recording();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        output_file_ = path.string();
        start_time_ = Clock::now();
    }
    // session_file_ is set without mutex_ because the writer, its other reader, starts only below,
    // and starting a thread orders this write before it.
    session_file_ = path.string();
    frames_recorded_ = 0;
    finish_requested_ = false;
    writer_done_ = false;
    // recording_ is set before the thread starts, so is_recording() is true for as long as a
    // writer may run.
    recording_ = true;
    writer_ = std::thread(&Recorder::writer_loop_, this, pre_roll);

    // The handler runs with session_mutex_ held, so a start or stop from it would block on that
    // mutex forever.
    if (on_recording_started) {
        try {
            on_recording_started(session_file_);
        } catch (const std::exception& e) {
            recorder_log()->error("Error in recording-started handler: {}", e.what());
        }
    }
    return true;
}

std::filesystem::path Recorder::choose_path_(const std::string& output_file,
                                             const std::string& output_directory,
                                             const std::string& extension) const {
    if (output_file.empty()) {
        // The extension is passed without its leading dot, so ".wav" becomes "wav".
        const std::string name = generate_recording_filename(extension.substr(1), "recording");
        const std::filesystem::path folder = output_directory.empty()
                                                 ? std::filesystem::current_path()
                                                 : std::filesystem::path(output_directory);
        return folder / name;
    }
    std::filesystem::path path(output_file);
    // The comparison ignores case, so "Take.WAV" is kept as given while "take.mp3" for a WAV
    // recording becomes "take.wav".
    if (lower(path.extension().string()) != extension)
        path.replace_extension(extension);
    return path;
}

std::unique_ptr<RecordingSink> Recorder::open_sink_(const std::filesystem::path& path,
                                                    const RecordingFormat& format, int bitrate,
                                                    int bit_depth, std::uint64_t wav_file_limit,
                                                    std::string& error) {
    if (format.native) {
        WavFileSink::Options options;
        options.max_file_bytes = wav_file_limit;
        // The WAV file is opened in this process, so the guard then opens the existing file
        // without creating it; a guard that fails to open is only logged and the recording goes on
        // unwatched.
        auto sink = WavFileSink::open(path, channels, sample_rate, bit_depth, error, options);
        if (!sink)
            return nullptr;
        // The sink calls this from its write, so it runs on the writer thread.
        sink->on_next_file = [this](const std::filesystem::path& finished,
                                    const std::filesystem::path& next) {
            continue_in_next_file_(finished.string(), next.string());
        };
        std::string guard_error;
        guard_ = OutputFileGuard::open(path, false, guard_error);
        if (!guard_)
            recorder_log()->warn("Cannot watch {}: {}", path.string(), guard_error);
        return sink;
    }
    // The file is made here so that an unwritable folder fails the start
    // (ffmpeg would only fail later, unseen), and so that the guard holds
    // the very file ffmpeg then writes into.
    guard_ = OutputFileGuard::open(path, true, error);
    if (!guard_)
        return nullptr;
    auto sink = EncoderSink::start(
        encoder_command(format, sample_rate, channels, bitrate, path), channels,
        std::chrono::duration_cast<std::chrono::milliseconds>(ENCODER_CLOSE_TIMEOUT), error);
    if (!sink)
        return nullptr;
    return sink;
}

std::vector<std::string> Recorder::encoder_command(const RecordingFormat& format, int sample_rate,
                                                   int channels, int bitrate,
                                                   const std::filesystem::path& path) {
    // Raw interleaved 16-bit little-endian samples arrive on standard input at the recorder's rate
    // and channel count; -y lets ffmpeg write into the file the guard has just created empty.
    std::vector<std::string> argv = {"ffmpeg",  "-y",
                                     "-f",      "s16le",
                                     "-ar",     std::to_string(sample_rate),
                                     "-ac",     std::to_string(channels),
                                     "-i",      "pipe:0",
                                     "-acodec", format.codec};
    if (format.uses_bitrate) {
        argv.push_back("-b:a");
        // A bitrate of 192 gives "-b:a 192k".
        argv.push_back(std::to_string(bitrate) + "k");
    }
    argv.insert(argv.end(), format.ffmpeg_options.begin(), format.ffmpeg_options.end());
    // Every encoded packet goes to the file at once. Left to itself ffmpeg
    // holds a few hundred KiB before its first write: minutes of Ogg Vorbis
    // at a low level, so the file would read as empty while recording and
    // stay empty if the program were killed.
    argv.push_back("-flush_packets");
    argv.push_back("1");
    // The output path comes last, after every output option.
    argv.push_back(path.string());
    return argv;
}

// ---- Stop ----------------------------------------------------------------------------

bool Recorder::stop_recording() {
    std::lock_guard<std::mutex> session(session_mutex_);
    // The writer thread runs on_error and on_recording_continued; a stop from there would wait for
    // its own thread to finish, so it returns false.
    if (!is_recording() || std::this_thread::get_id() == writer_.get_id())
        return false;

    // Everything pushed until now is written; then the writer ends. A writer
    // stuck on an encoder that no longer reads is freed by ending it.
    buffer_.stop_input();
    finish_requested_.store(true, std::memory_order_release);
    writer_wake_.wake();
    {
        std::unique_lock<std::mutex> done(writer_done_mutex_);
        // A writer not done within ENCODER_CLOSE_TIMEOUT (10 s) is taken to be blocked writing to
        // an encoder that no longer reads. abort kills the child, that write fails and the writer
        // ends; the wait then resumes without a limit.
        if (!writer_done_cv_.wait_for(done, ENCODER_CLOSE_TIMEOUT,
                                      [this] { return writer_done_; })) {
            sink_->abort();
            writer_done_cv_.wait(done, [this] { return writer_done_; });
        }
    }
    writer_.join();

    // close runs only after the join, since the writer uses sink_ until it ends.
    std::string error = sink_->close();
    const bool encoded = dynamic_cast<EncoderSink*>(sink_.get()) != nullptr;
    sink_.reset();
    // Encoder close errors, such as a timed-out ffmpeg, are logged only, and the stop still
    // succeeds; an error from any other sink is reported below and makes the stop return false.
    if (!error.empty() && encoded) {
        recorder_log()->error("Error closing FFmpeg: {}", error);
        error.clear();
    }
    // The copy-back runs after close, so it includes everything the writer and the encoder put
    // into the file.
    restore_removed_file_();

    const std::string path = session_file_;
    const std::int64_t frames = frames_recorded_.load();
    recording_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        output_file_.clear();
        // Under mutex_ together with apply_pre_roll_, so the ring turns back into the pre-roll
        // with a limit taken from the current settings.
        buffer_.reset_to_buffering();
        apply_pre_roll_();
    }

    // On a close error on_recording_stopped is not called, although the recording has ended and
    // the pre-roll is running again.
    if (!error.empty()) {
        recorder_log()->error("Error stopping recording: {}", error);
        report_error_("Failed to stop recording: " + error);
        return false;
    }
    if (on_recording_stopped) {
        try {
            on_recording_stopped(path, frames);
        } catch (const std::exception& e) {
            recorder_log()->error("Error in recording-stopped handler: {}", e.what());
        }
    }
    return true;
}

void Recorder::end_broken_session_() {
    // After a broken encoder pipe the writer has ended on its own; its
    // thread and the child are released here.
    if (writer_.joinable())
        writer_.join();
    if (sink_) {
        sink_->close();
        sink_.reset();
    }
    restore_removed_file_();
    std::lock_guard<std::mutex> lock(mutex_);
    output_file_.clear();
}

// Called from inside the sink's write on the writer thread, so guard_ and session_file_ change
// without session_mutex_; stop_recording touches them only after joining the writer.
void Recorder::continue_in_next_file_(const std::string& finished, const std::string& next) {
    recorder_log()->info("Recording {} reached the size limit of a WAV file; continuing in {}",
                         finished, next);
    // The finished file is written back if it was removed; the guard then
    // watches the new one.
    restore_removed_file_();
    // The new file has not been reported as removed yet.
    removal_reported_ = false;
    std::string guard_error;
    guard_ = OutputFileGuard::open(next, false, guard_error);
    if (!guard_)
        recorder_log()->warn("Cannot watch {}: {}", next, guard_error);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        output_file_ = next;
    }
    session_file_ = next;
    if (on_recording_continued) {
        try {
            on_recording_continued(finished, next);
        } catch (const std::exception& e) {
            recorder_log()->error("Error in recording-continued handler: {}", e.what());
        }
    }
}

// Runs once per file: at stop, in a broken session's clean-up, and at each switch to a new WAV
// file; the guard is dropped in every case.
void Recorder::restore_removed_file_() {
    if (!guard_)
        return;
    if (guard_->removed()) {
        const std::string error = guard_->restore();
        if (error.empty()) {
            recorder_log()->warn("Recording {} was removed while recording; written back",
                                 session_file_);
        } else {
            recorder_log()->error("Cannot write back removed recording {}: {}", session_file_,
                                  error);
            report_error_("Error during recording: cannot write back the removed file " +
                          session_file_ + ": " + error);
        }
    }
    guard_.reset();
}

// ---- Writer thread ---------------------------------------------------------------------

void Recorder::writer_loop_(std::size_t pre_roll_frames) {
    using namespace std::chrono_literals;
    // Reads are capped at pre_roll_left, so no chunk mixes pre-roll and live frames and each
    // chunk's error message names the right kind.
    std::size_t pre_roll_left = pre_roll_frames;
    auto next_check = Clock::now();
    for (;;) {
        // The flag is read before the read: once a stop is seen, the loop ends only after a read
        // that found nothing, so blocks pushed before stop_input are still written.
        const bool finishing = finish_requested_.load(std::memory_order_acquire);
        std::size_t want = WRITE_CHUNK_FRAMES;
        if (pre_roll_left > 0)
            want = std::min(want, pre_roll_left);
        const std::size_t frames = buffer_.read(chunk_.data(), want);
        if (frames > 0) {
            const bool pre_roll = pre_roll_left > 0;
            pre_roll_left -= std::min(pre_roll_left, frames);
            // False means the encoder pipe broke; the loop ends without a stop, and the thread is
            // later joined by end_broken_session_.
            if (!write_chunk_(chunk_.data(), frames, pre_roll))
                break;
        } else if (finishing) {
            break;  // all that was pushed before the stop is written
        } else {
            sink_->idle();
            // The ring holds seconds of audio: the writer need not look
            // more often than blocks arrive; a stop wakes it.
            writer_wake_.wait_for(WRITER_IDLE_WAIT, [this] {
                return finish_requested_.load(std::memory_order_acquire);
            });
        }
        // Losses and removal are checked at most every 250 ms rather than after every chunk.
        if (Clock::now() >= next_check) {
            check_losses_();
            next_check = Clock::now() + 250ms;
        }
    }
    // A last check reports losses from the final moments before the writer ends.
    check_losses_();
    {
        std::lock_guard<std::mutex> done(writer_done_mutex_);
        // writer_done_ is set under its mutex, so stop_recording's wait cannot miss it between
        // checking and sleeping.
        writer_done_ = true;
    }
    writer_done_cv_.notify_all();
}

bool Recorder::write_chunk_(const float* samples, std::size_t frames, bool pre_roll) {
    const int bits = sink_->bits();
    const std::size_t count = frames * static_cast<std::size_t>(channels);
    // Samples are converted to the sink's own depth, which is always 16 for the encoder. For
    // example, 4096 stereo frames at 16 bits are 8192 samples and 16384 bytes.
    convert_float_to_pcm(samples, count, bits, bytes_.data());
    const auto result = sink_->write(bytes_.data(), count * pcm_bytes_per_sample(bits));
    // Frames the sink accepted are counted even when the write then fails.
    frames_recorded_.fetch_add(static_cast<std::int64_t>(result.frames));
    switch (result.status) {
        case RecordingSink::Status::ok:
            return true;
        case RecordingSink::Status::broken_pipe:
            recorder_log()->error("FFmpeg pipe broken, stopping recording");
            // The writer ends the recording itself: with recording_ false and the buffer back in
            // pre-roll mode, render-thread blocks feed the pre-roll again, while the thread and
            // sink wait for end_broken_session_.
            recording_ = false;
            buffer_.reset_to_buffering();
            report_error_("Error during recording: the encoder has ended, the recording stopped");
            return false;
        case RecordingSink::Status::failed:
            report_error_(
                "Error during recording: " + result.error,
                (pre_roll ? "Error writing pre-roll buffer: " : "Error writing frames: ") +
                    result.error);
            // A failed write, such as on a full disk, loses that chunk but recording goes on; the
            // limiter keeps repeats of the same failure from flooding on_error and the log.
            return true;
    }
    return true;
}

void Recorder::check_losses_() {
    const std::uint64_t lost = frames_lost();
    // Only the growth since the last report is announced: 1000 lost and later 1500 lost give a
    // second report of 500 frames.
    if (lost > overflow_reported_) {
        const std::uint64_t more = lost - overflow_reported_;
        overflow_reported_ = lost;
        recorder_log()->error("Recording fell behind: {} frames lost ({} in all)", more, lost);
        report_error_("Error during recording: writing fell behind, " + std::to_string(more) +
                      " frames lost");
    }
    // A removal is reported once per file; continue_in_next_file_ clears the flag for the next
    // file.
    if (!removal_reported_ && guard_ && guard_->removed()) {
        removal_reported_ = true;
        recorder_log()->error("Recording file {} was removed while recording", session_file_);
        report_error_("Error during recording: the file " + session_file_ +
                      " was removed; it will be written back when the recording stops");
    }
}

void Recorder::report_error_(const std::string& message, const std::string& log_line) {
    // The limiter decides by message text; when a message passes again, any nonzero repeats count
    // is added to the log line.
    const auto admitted = error_limiter_.admit(message);
    if (!admitted.pass)
        return;
    if (!log_line.empty()) {
        if (admitted.repeats > 0)
            recorder_log()->error("{} (repeated {} times)", log_line, admitted.repeats);
        else
            recorder_log()->error("{}", log_line);
    }
    if (!on_error)
        return;
    try {
        // Handler exceptions are caught here, so a throwing handler cannot end the writer thread
        // or a start or stop.
        on_error(message);
    } catch (const std::exception& e) {
        recorder_log()->error("Error in recording error handler: {}", e.what());
    }
}

}  // namespace tarvio
