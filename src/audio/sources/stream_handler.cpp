// StreamHandler: construction, start and stop, the render side and status.
// The reader thread's loop is in stream_handler_loop.cpp.
#include "audio/sources/stream_handler.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "audio/realtime/realtime_log.h"
#include "audio/sources/stream_decoder_launcher.h"
#include "audio/sources/stream_handler_state.h"
#include "utils/helpers.h"
#include "utils/url_redaction.h"

namespace tarvio {

namespace {

constexpr std::size_t kBlockFrames = StreamHandler::kReadBytes / 4;
constexpr auto kStopWait = std::chrono::seconds(2);

// Waits up to two seconds for the reader thread to end, then closes the
// callbacks (waiting for one in progress). A reader that has not ended by
// then is let go; it holds its own references to the state it uses.
void finish_reader(StreamHandler::Run& run, const Logger& log) {
    const bool on_reader = run.thread.get_id() == std::this_thread::get_id();
    bool finished = false;
    if (!on_reader) {
        std::unique_lock<std::mutex> lock(run.mutex);
        finished = run.wake.wait_for(lock, kStopWait, [&run] { return run.finished; });
    }
    {
        std::lock_guard<std::recursive_mutex> lock(run.callback_mutex);
        run.callbacks_open = false;
    }
    if (!run.thread.joinable())
        return;
    if (finished) {
        run.thread.join();
        return;
    }
    if (!on_reader)
        log->warn("Stream reader did not end within 2 seconds");
    run.thread.detach();
}

std::size_t limit_for(int sample_rate) {
    return static_cast<std::size_t>(std::max(sample_rate, 0)) * StreamHandler::kBufferSeconds;
}

}  // namespace

StreamHandler::Shared::Shared(std::string url_in, int rate)
    : url(std::move(url_in)),
      sample_rate(rate),
      ffmpeg_available(check_ffmpeg()),
      log(get_logger("stream")),
      decoded_buffer(limit_for(rate), kBlockFrames) {}

StreamHandler::StreamHandler(std::string url, int sample_rate)
    : shared_(std::make_shared<Shared>(std::move(url), sample_rate)) {
    RealtimeLog::instance();  // started here, never first on the render thread
}

StreamHandler::~StreamHandler() {
    stop();
}

bool StreamHandler::start() {
    if (!shared_->ffmpeg_available) {
        if (on_error)
            on_error("FFmpeg not found. Please install FFmpeg.");
        return false;
    }
    if (is_running_.load())
        return true;
    auto run = std::make_shared<Run>();
    run->on_connected = on_connected;
    run->on_disconnected = on_disconnected;
    run->on_error = on_error;
    is_running_.store(true);
    try {
        run->thread = std::thread(run_stream_loop, shared_, run);
    } catch (const std::exception& e) {
        is_running_.store(false);
        shared_->log->error("Failed to start the stream reader: {}", e.what());
        if (on_error)
            on_error(std::string("Failed to start stream: ") + e.what());
        return false;
    }
    run_ = std::move(run);
    return true;
}

void StreamHandler::stop() {
    is_running_.store(false);
    std::shared_ptr<Run> run = std::move(run_);
    run_.reset();
    if (!run)
        return;

    std::shared_ptr<ChildProcess> child;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        run->stop_requested.store(true);
        child = std::move(run->process);
        run->process.reset();
    }
    run->wake.notify_all();
    if (child) {
        child->terminate();
        child->wait_or_kill(kStopWait);
    }
    finish_reader(*run, shared_->log);
    run->connected.store(false);
}

bool StreamHandler::is_running() const {
    return is_running_.load();
}

bool StreamHandler::is_connected() const {
    return run_ && run_->connected.load();
}

bool StreamHandler::get_audio_data(float* out, std::size_t frames) noexcept {
    if (!shared_->ffmpeg_available) {
        if (!warned_unavailable_.exchange(true))
            RealtimeLog::instance().warn(shared_->log.get(),
                                         "FFmpeg not available, stream playback disabled");
        return false;
    }
    const std::size_t heard = shared_->decoded_buffer.read(out, frames);
    if (heard > 0)
        frames_heard_.fetch_add(heard, std::memory_order_relaxed);
    return true;
}

bool StreamHandler::has_data() const {
    return shared_->decoded_buffer.has_data();
}

void StreamHandler::clear_buffer() {
    shared_->decoded_buffer.clear();
}

std::size_t StreamHandler::buffered_frames() const {
    return shared_->decoded_buffer.frames();
}

void StreamHandler::set_reconnect_settings(bool auto_reconnect, int reconnect_wait,
                                           int max_attempts) {
    shared_->auto_reconnect.store(auto_reconnect);
    shared_->reconnect_wait.store(reconnect_wait);
    shared_->max_reconnect_attempts.store(max_attempts);
}

bool StreamHandler::auto_reconnect() const {
    return shared_->auto_reconnect.load();
}
int StreamHandler::reconnect_wait() const {
    return shared_->reconnect_wait.load();
}
int StreamHandler::max_reconnect_attempts() const {
    return shared_->max_reconnect_attempts.load();
}

Record StreamHandler::get_status() const {
    const std::size_t frames = buffered_frames();
    const int rate = shared_->sample_rate;
    Record status;
    status.set("url", redact_url_password(shared_->url));
    status.set("connected", Value{is_connected()});
    status.set("running", Value{is_running()});
    status.set("title", "");
    status.set("genre", "");
    status.set("bitrate", "");
    status.set("buffer_samples", Value{static_cast<std::int64_t>(frames)});
    status.set("buffer_seconds",
               Value{rate > 0 ? static_cast<double>(frames) / static_cast<double>(rate) : 0.0});
    return status;
}

const std::string& StreamHandler::url() const {
    return shared_->url;
}
int StreamHandler::sample_rate() const {
    return shared_->sample_rate;
}

std::vector<std::string> StreamHandler::decoder_command(const std::string& url, int sample_rate) {
    return StreamDecoderLauncher(url, sample_rate).command();
}

}  // namespace tarvio
