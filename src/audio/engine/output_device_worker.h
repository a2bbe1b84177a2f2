// OutputDeviceWorker: one extra output stream for multiroom playback, fed
// from a queue of finished blocks. The multiroom render thread submits
// blocks; the device's PortAudio callback takes the oldest block, or plays
// silence when none is queued. The queue holds at most 32 blocks and drops
// its oldest when full, so a slow device never makes the renderer wait.
//
// Its stream's health (callbacks, the time of the last one, whether PortAudio
// ended it) lets the multiroom thread tell a device that went away; such a
// worker is ended with stop_without_waiting(), which leaves the dead stream
// behind instead of waiting for PortAudio.
//
// Threads: start, stop, stop_without_waiting, clear_queue and the health
// queries on ordinary threads; submit on the multiroom render thread (submit
// and clear_queue are serialised); _callback on PortAudio's thread (never
// waits); get_queued_blocks anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "audio/engine/device_choice.h"
#include "audio/engine/output_stream.h"
#include "audio/realtime/block_queue.h"
#include "audio/realtime/status_warning_limiter.h"

namespace tarvio {

class PortAudioSession;

class OutputDeviceWorker {
  public:
    static constexpr std::size_t kQueueBlocks = 32;

    OutputDeviceWorker(std::shared_ptr<PortAudioSession> session, DeviceChoice device,
                       int sample_rate, int buffer_size);
    /// Stops the worker.
    ~OutputDeviceWorker();
    OutputDeviceWorker(const OutputDeviceWorker&) = delete;
    OutputDeviceWorker& operator=(const OutputDeviceWorker&) = delete;

    const int sample_rate;
    const int buffer_size;
    const DeviceChoice device;

    /// Opens and starts the stream unless it runs. Throws AudioStreamError.
    void start();
    /// Stops and closes the stream and empties the queue.
    void stop();
    /// Like stop(), for a stream whose device went away: the stream is
    /// left behind at once (OutputStream::abandon), never waited for.
    void stop_without_waiting();
    bool is_running() const { return _running.load(); }

    /// Queues a finished stereo block; dropped when the worker is stopped.
    void submit(const float* block, std::size_t frames);
    /// Drops every queued block.
    void clear_queue();
    /// Blocks waiting in the queue.
    std::size_t get_queued_blocks() const;
    /// Blocks dropped because the queue was full.
    std::uint64_t dropped_blocks() const;

    /// The device's name as PortAudio lists it (after start()).
    std::string device_name() const;
    /// Callbacks of the running stream so far (0 when stopped).
    std::uint64_t callbacks() const;
    /// Seconds since the stream's last callback (since its start before the
    /// first one); 0 when stopped.
    double seconds_since_callback() const;
    /// True once PortAudio ended the running stream on its own.
    bool stream_finished() const;

    /// The stream's render function: the oldest queued block, or silence.
    void _callback(float* output, unsigned long frames, unsigned long status) noexcept;

  private:
    const std::string device_text_;
    std::string device_name_;  // under _lock
    std::shared_ptr<PortAudioSession> session_;
    BlockQueue _queue;
    mutable std::mutex _lock;  // start/stop, and submit against clear_queue
    std::unique_ptr<OutputStream> _stream;
    std::atomic<bool> _running{false};
    StatusWarningLimiter status_limiter_;  // callback thread only
};

}  // namespace tarvio
