#include "audio/engine/output_device_worker.h"

#include <chrono>
#include <cstring>

#include "audio/engine/audio_loggers.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/status_text.h"
#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_log.h"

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
        _running = false;
        throw;
    }
}

void OutputDeviceWorker::stop() {
    std::lock_guard<std::mutex> lock(_lock);
    _stream.reset();
    _running = false;
    _queue.clear();
}

void OutputDeviceWorker::submit(const float* block, std::size_t frames) {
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
    if (!_queue.pop(output, frames))
        std::memset(output, 0, frames * 2 * sizeof(float));
}

}  // namespace tarvio
