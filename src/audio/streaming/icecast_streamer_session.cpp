// IcecastStreamer: starting and stopping, the writer thread, connection loss
// and reconnecting.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "audio/decoding/pcm_conversion.h"
#include "audio/streaming/icecast_connection.h"
#include "audio/streaming/icecast_login_probe.h"
#include "audio/streaming/icecast_streamer.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

Logger streamer_log() {
    static auto log = get_logger("streamer");
    return log;
}

std::chrono::milliseconds seconds_ms(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

}  // namespace

// ---- Start and stop --------------------------------------------------------------------

bool IcecastStreamer::start_streaming() {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (streaming_)
        return true;
    if (!reconnecting_) {
        // The user's start: its failures are news.
        error_limiter_.reset();
        on_air_since_start_ = false;
        failure_told_ = false;
        refusals_in_a_row_ = 0;
    }
    if (!ffmpeg_available_) {
        report_error_("FFmpeg not found. Please install FFmpeg.");
        return false;
    }
    if (auto problem = config_.configuration_error()) {
        report_error_(*problem);
        return false;
    }
    if (config_.credentials.empty()) {
        // Deferred and never read: the caller starts without a login.
        report_error_("Streaming credentials are not configured.");
        return false;
    }
    std::string error;
    auto connection = IcecastConnection::start(sender_command(config_, sample_rate, channels),
                                               config_.password(), error);
    if (!connection) {
        report_error_("Failed to start livestream: " + error);
        return false;
    }
    connection_ = std::move(connection);
    manual_stop_ = false;
    reconnect_pending_ = false;
    next_reconnect_time_ = {};
    streaming_start_time_ = Clock::now();
    frames_streamed_ = 0;
    last_error_.clear();
    // The queue is resized before blocks are taken again, so that none is
    // lost in the change; the counts start afresh.
    resize_queue_(config_.queue_blocks);
    dropped_base_ = 0;
    queue_dropped_baseline_ = queue_owner_->dropped_frames();
    render_dropped_baseline_ = render_dropped_.load();
    on_air_.store(false, std::memory_order_release);
    streaming_.store(true, std::memory_order_release);
    ensure_writer_();
    streamer_log()->info("Livestream connecting: {}", config_.public_url());
    return true;
}

bool IcecastStreamer::stop_streaming(bool notify) {
    std::unique_lock<std::recursive_mutex> lock(lock_);
    if (!streaming_ && !connection_ && !reconnect_pending_)
        return false;
    manual_stop_ = true;
    on_air_.store(false, std::memory_order_release);
    reconnect_pending_ = false;
    next_reconnect_time_ = {};
    const bool was_streaming = streaming_.exchange(false);
    auto connection = std::move(connection_);
    // Ends the child also when the writer is blocked writing to it.
    if (connection)
        connection->close(seconds_ms(config_.ffmpeg_close_timeout));
    end_writer_();
    // A block the render thread is putting in right now lands before the
    // queue is emptied, so the next start begins with fresh audio.
    while (producer_busy_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    empty_queue_();
    streamer_log()->info("Livestream stopped");
    if (notify && on_streaming_stopped) {
        try {
            on_streaming_stopped(config_.public_url(), frames_streamed_.load());
        } catch (const std::exception& e) {
            streamer_log()->error("Error in streaming-stopped handler: {}", e.what());
        }
    }
    lock.unlock();
    join_ended_writers_(std::chrono::seconds(1));
    return was_streaming;
}

void IcecastStreamer::shutdown() {
    stop_streaming(false);
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        manual_stop_ = true;
        reconnect_pending_ = false;
        end_writer_();
    }
    // Every writer ends within a poll slice once its generation is over.
    join_ended_writers_(std::chrono::milliseconds::max());
}

// ---- Errors, loss and reconnecting (lock held) -------------------------------------

void IcecastStreamer::report_error_(const std::string& message) {
    last_error_ = message;
    // A server that keeps failing the same way is reported once every few
    // seconds, not at every reconnect.
    const auto admitted = error_limiter_.admit(message);
    if (!admitted.pass)
        return;
    if (admitted.repeats > 0)
        streamer_log()->error("{} (repeated {} times)", message, admitted.repeats);
    else
        streamer_log()->error("{}", message);
    if (!on_error)
        return;
    try {
        on_error(message);
    } catch (const std::exception& e) {
        streamer_log()->error("Error in streaming error handler: {}", e.what());
    }
}

void IcecastStreamer::accept_if_due_() {
    if (on_air_.load() || !streaming_ || Clock::now() - streaming_start_time_ < kAcceptanceTime)
        return;
    on_air_.store(true, std::memory_order_release);
    refusals_in_a_row_ = 0;
    failure_told_ = false;
    if (on_air_since_start_) {
        streamer_log()->info("Livestream back on air: {}", config_.public_url());
        tell_(ConnectionEvent::back_on_air, false);
        return;
    }
    on_air_since_start_ = true;
    streamer_log()->info("Livestream started: {}", config_.public_url());
    if (on_streaming_started) {
        try {
            on_streaming_started(config_.public_url());
        } catch (const std::exception& e) {
            streamer_log()->error("Error in streaming-started handler: {}", e.what());
        }
    }
}

void IcecastStreamer::tell_(ConnectionEvent event, bool reconnecting) {
    if (!on_connection_event)
        return;
    try {
        on_connection_event(event, reconnecting);
    } catch (const std::exception& e) {
        streamer_log()->error("Error in streaming connection handler: {}", e.what());
    }
}

void IcecastStreamer::connection_lost_(const std::string& message) {
    const bool was_on_air = on_air_.exchange(false);
    handling_loss_ = true;
    struct LossHandled {
        std::atomic<bool>& flag;
        ~LossHandled() { flag = false; }
    } loss_handled{handling_loss_};
    streaming_.store(false, std::memory_order_release);
    auto connection = std::move(connection_);
    bool refused = false;
    if (connection) {
        connection->close(seconds_ms(config_.ffmpeg_close_timeout));
        refused = IcecastLoginProbe::refused(sender_command(config_, sample_rate, channels),
                                             config_.password(),
                                             seconds_ms(config_.ffmpeg_close_timeout));
    }
    report_error_(refused ? kLoginRefusedText : message);
    refusals_in_a_row_ = refused ? refusals_in_a_row_ + 1 : 0;
    const bool give_up = refusals_in_a_row_ >= kLoginRefusalLimit;
    if (give_up) {
        // A login the server keeps refusing will not be taken by trying
        // again: the presenter must correct it.
        manual_stop_ = true;
        streamer_log()->error("Livestream login refused {} times in a row; not retrying",
                              refusals_in_a_row_);
    }
    reconnect_pending_ = !manual_stop_ && config_.auto_reconnect;
    if (reconnect_pending_)
        next_reconnect_time_ = Clock::now() + std::chrono::seconds(config_.reconnect_wait);
    const bool reconnecting = reconnect_pending_.load();
    if (give_up) {
        tell_(ConnectionEvent::gave_up, false);
    } else if (refused) {
        tell_(ConnectionEvent::login_refused, reconnecting);
    } else if (was_on_air) {
        failure_told_ = true;
        tell_(ConnectionEvent::lost, reconnecting);
    } else if (!failure_told_) {
        failure_told_ = true;
        tell_(ConnectionEvent::not_connected, reconnecting);
    }
}

void IcecastStreamer::try_reconnect_() {
    if (manual_stop_ || streaming_ || !config_.auto_reconnect || !reconnect_pending_ ||
        Clock::now() < next_reconnect_time_ || config_.configuration_error())
        return;
    reconnecting_ = true;
    struct Reconnecting {
        std::atomic<bool>& flag;
        ~Reconnecting() { flag = false; }
    } reconnecting{reconnecting_};
    start_streaming();
}

// ---- The writer thread ---------------------------------------------------------------

void IcecastStreamer::ensure_writer_() {
    if (writer_ && !writer_->done->load())
        return;
    if (writer_)
        ended_writers_.push_back(std::move(writer_));
    writer_ = std::make_unique<Writer>();
    const std::uint64_t generation = writer_generation_.fetch_add(1) + 1;
    writer_->thread = std::thread(&IcecastStreamer::writer_loop_, this, generation, writer_->done);
}

void IcecastStreamer::end_writer_() {
    writer_generation_.fetch_add(1);  // the running writer's generation is over
    writer_wake_.wake();
    if (writer_)
        ended_writers_.push_back(std::move(writer_));
}

void IcecastStreamer::join_ended_writers_(std::chrono::milliseconds wait) {
    // Taken out under the lock, joined outside it: a writer may need the
    // lock once more before it sees that its generation is over.
    std::vector<std::unique_ptr<Writer>> writers;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        writers.swap(ended_writers_);
    }
    const auto deadline =
        wait == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + wait;
    std::vector<std::unique_ptr<Writer>> still_running;
    for (auto& writer : writers) {
        while (!writer->done->load() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (writer->done->load()) {
            writer->thread.join();
        } else {
            still_running.push_back(std::move(writer));  // joined at a later stop
        }
    }
    std::lock_guard<std::recursive_mutex> lock(lock_);
    for (auto& writer : still_running)
        ended_writers_.push_back(std::move(writer));
}

void IcecastStreamer::writer_loop_(std::uint64_t generation,
                                   std::shared_ptr<std::atomic<bool>> done) {
    std::vector<float> block(max_queue_frames_ * 2);
    std::vector<std::uint8_t> bytes(max_queue_frames_ * 2 * 2);
    const auto current = [&] { return writer_generation_.load() == generation; };
    while (current()) {
        int poll_ms = 100;
        {
            std::lock_guard<std::recursive_mutex> lock(lock_);
            poll_ms = config_.writer_poll_ms;
        }
        // Wait up to the poll time for a block, looking at the queue once
        // per block period; the end of this writer's generation wakes it.
        std::size_t frames = 0;
        bool got = false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(poll_ms);
        while (current() && !(got = pop_block_(generation, block.data(), frames))) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) +
                std::chrono::microseconds(1);
            writer_wake_.wait_for(std::min(block_period_, left), [&] { return !current(); });
        }
        if (!current())
            break;
        if (!got) {
            // No block: the render thread drops blocks while no stream runs,
            // so a pending reconnect is tried here.
            std::lock_guard<std::recursive_mutex> lock(lock_);
            if (current() && !streaming_)
                try_reconnect_();
            continue;
        }
        if (!handle_block_(generation, block.data(), frames, bytes))
            break;
    }
    done->store(true);
}

bool IcecastStreamer::handle_block_(std::uint64_t generation, const float* samples,
                                    std::size_t frames, std::vector<std::uint8_t>& bytes) {
    std::shared_ptr<IcecastConnection> connection;
    {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        if (writer_generation_.load() != generation)
            return false;
        if (!streaming_) {
            try_reconnect_();
            if (!streaming_)
                return true;  // the block is dropped
        }
        if (!connection_) {
            connection_lost_("Livestream process is not available.");
            return true;
        }
        connection = connection_;
    }
    // The write happens outside the lock: a stop closes the connection,
    // ending a write that hangs, without waiting for this thread.
    convert_float_to_pcm(samples, frames * 2, 16, bytes.data());
    std::string error;
    const bool written = connection->write(bytes.data(), frames * 2 * 2, error);

    std::lock_guard<std::recursive_mutex> lock(lock_);
    if (writer_generation_.load() != generation)
        return false;
    if (connection_ != connection)
        return true;  // stopped or replaced meanwhile
    if (written) {
        frames_streamed_.fetch_add(frames_of_(frames));
        accept_if_due_();
    } else if (error == std::strerror(EPIPE)) {
        connection_lost_("Livestream connection lost.");
    } else {
        connection_lost_("Error during livestreaming: " + error);
    }
    return true;
}

}  // namespace tarvio
