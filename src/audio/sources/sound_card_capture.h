// SoundCardCapture: what one sound-card input stream's callback uses: a gate,
// the time of the last callback, a scratch block, and the queue the captured
// blocks go to. It is shared between the SoundCardInputHandler that opened
// the stream and, when that stream's stop does not come back (a sound server
// that died), the helper thread that goes on waiting for it: the callback of
// a stream left behind never reaches freed memory. Once the gate is closed
// the callback touches neither the queue nor the scratch block, so a new
// stream (with a new SoundCardCapture) can feed the same queue without two
// producers ever appending at once.
//
// Threads: open_gate, close_gate and the queries on ordinary threads;
// capture() on PortAudio's capture thread (no allocation, no waiting).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <portaudio.h>

#include "audio/sources/live_block_queue.h"
#include "utils/logger.h"

namespace tarvio {

class SoundCardCapture {
  public:
    /// Blocks of at most `block_frames` frames with `channels` (1 or 2)
    /// channels go to `queue`; the gate starts closed.
    SoundCardCapture(std::shared_ptr<LiveBlockQueue> queue, std::size_t block_frames, int channels,
                     std::string device_name, Logger log);

    int channels() const { return channels_; }

    /// From the next callback on, captured blocks are queued.
    void open_gate() noexcept;
    /// No callback queues anything any more; waits at most `wait` for one in
    /// progress. False when one was still running then.
    bool close_gate(std::chrono::milliseconds wait) noexcept;

    /// Seconds since the last callback (or since the gate was opened, before
    /// the first one).
    double seconds_since_callback() const noexcept;

    /// One captured block of `frames` frames, `channels` interleaved
    /// channels: made stereo, non-finite samples as silence, queued while
    /// the gate is open.
    void capture(const float* samples, std::size_t frames, int channels,
                 unsigned long status_flags) noexcept;

    /// PortAudio's callback; `user_data` is the SoundCardCapture.
    static int callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time_info,
                        PaStreamCallbackFlags status_flags, void* user_data);

  private:
    void queue_(const float* samples, std::size_t frames, int channels) noexcept;

    const std::shared_ptr<LiveBlockQueue> queue_ptr_;
    const int channels_;
    const std::string device_name_;
    const Logger log_;
    std::atomic<unsigned> gate_{0};
    std::atomic<double> last_callback_{0.0};
    std::vector<float> stereo_;  // capture thread: the block as queued (stereo, finite)
};

}  // namespace tarvio
