// SoundCardInputHandler: a live input of a sound card (microphone, line-in,
// loopback) as a deck's source. A PortAudio input stream at the engine's
// rate and block size captures blocks into a short queue (at most four
// blocks, oldest dropped first); the mixer takes exactly the frames it asks
// for on every block, silence until one block has been captured after start
// and wherever nothing is queued. Mono inputs are made stereo; inputs with
// more channels are opened with their first two. Samples that are not
// finite numbers are captured as silence.
//
// Stopping never waits without bound: the stream is aborted on a helper
// thread (StreamCloser) and left behind after kCloseLimit, at once when it
// has stopped calling back (a sound server that was killed). What its
// callback uses (SoundCardCapture) is shared with that helper, so a stream
// left behind never reaches freed memory, however long it lives.
//
// Threads:
// - start, stop, get_status, get_available_input_devices and the destructor:
//   user-interface thread. on_error is called only from inside start.
// - SoundCardCapture's callback: PortAudio's capture thread.
// - get_audio_data: render thread.
// The last two share the queue (LiveBlockQueue: lock-free, the capture
// thread its only producer, the render thread its only consumer); neither
// allocates nor waits. stop() empties it from the user-interface thread
// once the stream's gate is closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "audio/sources/input_device_info.h"
#include "audio/sources/live_block_queue.h"
#include "audio/sources/source_handler.h"
#include "utils/logger.h"
#include "utils/record.h"

namespace tarvio {

class PortAudioSession;
class SoundCardCapture;

class SoundCardInputHandler : public SourceHandler {
  public:
    /// How long stopping waits for PortAudio before the stream is left
    /// behind.
    static constexpr std::chrono::milliseconds kCloseLimit{1000};
    /// A running stream without a callback for this long counts as dead:
    /// stopping leaves it behind at once.
    static constexpr double kStallSeconds = 1.0;

    SoundCardInputHandler(int device_id, std::string device_name, int target_sample_rate = 48000,
                          int buffer_size = 2048);
    /// Runs stop().
    ~SoundCardInputHandler() override;
    SoundCardInputHandler(const SoundCardInputHandler&) = delete;
    SoundCardInputHandler& operator=(const SoundCardInputHandler&) = delete;

    /// Opens and starts the input stream. False without on_error for a
    /// device without inputs; false after on_error(PortAudio's message) when
    /// the device cannot be opened. True at once when already running.
    bool start() override;
    /// Stops and closes the stream, empties the queue, re-arms the prefill.
    void stop() override;
    bool is_running() const override;
    bool is_connected() const;

    /// Exactly `frames` stereo frames, silence where nothing was captured.
    bool get_audio_data(float* out, std::size_t frames) noexcept override;

    /// device_id, device_name, is_running, is_connected, buffer_seconds,
    /// sample_rate.
    Record get_status() const;

    /// Every device with at least one input channel, in PortAudio's order;
    /// empty (and a log line) when the query fails.
    static std::vector<InputDeviceInfo> get_available_input_devices();

    int device_id() const { return device_id_; }
    const std::string& device_name() const { return device_name_; }
    int target_sample_rate() const { return target_sample_rate_; }
    int buffer_size() const { return buffer_size_; }
    /// Channels the stream was opened with (1 or 2).
    int input_channels() const { return input_channels_; }
    /// Frames queued.
    std::size_t buffered_frames() const;

  private:
    void close_stream_();

    const int device_id_;
    const std::string device_name_;
    const int target_sample_rate_;
    const int buffer_size_;
    const Logger log_;

    // User-interface thread.
    std::shared_ptr<PortAudioSession> session_;
    std::shared_ptr<SoundCardCapture> capture_;  // the open stream's callback state
    void* stream_ = nullptr;                     // PaStream
    int input_channels_ = 2;

    std::atomic<bool> is_running_{false};
    std::atomic<bool> is_connected_{false};

    // The open stream's callback appends, the render thread reads; shared
    // with every SoundCardCapture that may still call back.
    const std::shared_ptr<LiveBlockQueue> buffer_;
};

}  // namespace tarvio
