/*
 * Wraps one OutputStream whose render function pops the oldest queued block into PortAudio's
 * buffer, while submit pushes the blocks the multiroom renderer has finished. _lock orders start
 * and stop against each other and against submit and clear_queue. _running is atomic, so submit
 * can drop blocks without the lock while the worker is stopped. The health queries read the
 * stream's counters under the lock and give 0 or false when no stream exists.
 */
#include "audio/engine/output_device_worker.h"

#include <chrono>
#include <cstring>

#include "audio/engine/port_audio_session.h"
#include "audio/engine/status_text.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

OutputDeviceWorker::OutputDeviceWorker(std::shared_ptr<PortAudioSession> session,
                                       DeviceChoice device, int sample_rate, int buffer_size)
    : sample_rate(sample_rate),
      buffer_size(buffer_size),
      device(device),
      device_text_(device.to_string()),
      session_(std::move(session)),
      _queue(kQueueBlocks, static_cast<std::size_t>(buffer_size > 0 ? buffer_size : 1)) {}

OutputDeviceWorker::~OutputDeviceWorker() {
    stop();
}

void OutputDeviceWorker::start() {
    std::lock_guard<std::mutex> lock(_lock);
    if (_stream)
        return;
    if (!session_)
        throw AudioStreamError("PortAudio is not initialised");
    _running = true;  // before the first callback can ask for blocks
    try {
        _stream = std::make_unique<OutputStream>(
            session_, device, sample_rate, buffer_size,
            [this](float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags status) { _callback(out, frames, status); });
    } catch (...) {
        // A failed open leaves the worker stopped, so submit drops blocks again; the error reaches
        // the caller unchanged.
        _running = false;
        throw;
    }
    // The name comes from the index the stream resolved, so a default choice shows the real
    // device; when PortAudio lists no name, the choice's text stands in.
    const PaDeviceInfo* info = Pa_GetDeviceInfo(_stream->device_index());
    device_name_ = info != nullptr && info->name != nullptr ? info->name : device_text_;
}

void OutputDeviceWorker::stop() {
    std::lock_guard<std::mutex> lock(_lock);
    // Destroying the stream closes it; the queue is emptied afterwards so a later start does not
    // play stale blocks.
    _stream.reset();
    _running = false;
    _queue.clear();
}

void OutputDeviceWorker::stop_without_waiting() {
    std::lock_guard<std::mutex> lock(_lock);
    // A callback in progress only copies a queued block: it ends soon if
    // at all, and the worker must not go while it runs.
    if (_stream)
        _stream->abandon(std::chrono::milliseconds(50));
    _stream.reset();
    _running = false;
    _queue.clear();
}

std::string OutputDeviceWorker::device_name() const {
    std::lock_guard<std::mutex> lock(_lock);
    return device_name_.empty() ? device_text_ : device_name_;
}

std::uint64_t OutputDeviceWorker::callbacks() const {
    std::lock_guard<std::mutex> lock(_lock);
    return _stream ? _stream->callbacks() : 0;
}

double OutputDeviceWorker::seconds_since_callback() const {
    std::lock_guard<std::mutex> lock(_lock);
    // Before the first callback, this counts from the stream's start, because OutputStream stamps
    // the time when it starts.
    return _stream ? monotonic_seconds() - _stream->last_callback_seconds() : 0.0;
}

bool OutputDeviceWorker::stream_finished() const {
    std::lock_guard<std::mutex> lock(_lock);
    return _stream && _stream->finished();
}

void OutputDeviceWorker::submit(const float* block, std::size_t frames) {
    // A quick check skips the lock while stopped; the second check, under the lock, catches a stop
    // that ran in between.
    if (!_running.load())
        return;
    std::lock_guard<std::mutex> lock(_lock);
    if (!_running.load())
        return;
    _queue.push(block, frames);
}

void OutputDeviceWorker::clear_queue() {
    std::lock_guard<std::mutex> lock(_lock);
    _queue.clear();
}

std::size_t OutputDeviceWorker::get_queued_blocks() const {
    return _queue.size();
}

std::uint64_t OutputDeviceWorker::dropped_blocks() const {
    return _queue.dropped();
}

void OutputDeviceWorker::_callback(float* output, unsigned long frames,
                                   unsigned long status) noexcept {
    if (status != 0) {
        double now = monotonic_seconds();
        // The limiter says how many statuses this warning stands for: 0 logs nothing, 1 logs
        // plainly, and more adds the count.
        unsigned represented = status_limiter_.on_status(now);
        if (represented > 1) {
            RealtimeLog::instance().warn(engine_log().get(),
                                         "Output worker status on device {}: {} (occurred {}x)",
                                         device_text_, StatusText(status).c_str(), represented);
        } else if (represented == 1) {
            RealtimeLog::instance().warn(engine_log().get(),
                                         "Output worker status on device {}: {}", device_text_,
                                         StatusText(status).c_str());
        }
    }
    // An empty queue plays silence over frames times two interleaved channels, so 256 frames clear
    // 512 floats.
    if (!_queue.pop(output, frames))
        std::memset(output, 0, frames * 2 * sizeof(float));
}

}  // namespace tarvio
