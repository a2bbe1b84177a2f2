/*
 * Runs on PortAudio's capture thread. callback() forwards each input buffer to capture(), which
 * stamps the time and passes a two-bit gate. It then converts the block to finite stereo floats in
 * a scratch buffer and appends it to the shared LiveBlockQueue in pieces. The kOpen bit is set and
 * cleared from ordinary threads, while kInCall marks a callback in progress so close_gate can wait
 * for it to leave.
 */
#include "audio/sources/sound_card_capture.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "audio/realtime/monotonic_seconds.h"
#include "audio/realtime/realtime_log.h"

namespace tarvio {

namespace {
constexpr unsigned kOpen = 1;
constexpr unsigned kInCall = 2;
}  // namespace

SoundCardCapture::SoundCardCapture(std::shared_ptr<LiveBlockQueue> queue, std::size_t block_frames,
                                   int channels, std::string device_name, Logger log)
    : queue_ptr_(std::move(queue)),
      channels_(channels),
      device_name_(std::move(device_name)),
      log_(std::move(log)),
      stereo_(std::max<std::size_t>(block_frames, 1) * 2) {
    // Before the first callback, stall checks measure from construction.
    last_callback_.store(monotonic_seconds());
}

void SoundCardCapture::open_gate() noexcept {
    // The stamp is reset so a stream just opened is not taken for stalled because of an old time.
    last_callback_.store(monotonic_seconds());
    gate_.fetch_or(kOpen);
}

bool SoundCardCapture::close_gate(std::chrono::milliseconds wait) noexcept {
    gate_.fetch_and(~kOpen);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polls every millisecond; capture() clears the bit after its append, so a true result means
    // no append is still under way.
    while ((gate_.load() & kInCall) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double SoundCardCapture::seconds_since_callback() const noexcept {
    return monotonic_seconds() - last_callback_.load();
}

int SoundCardCapture::callback(const void* input, void* /*output*/, unsigned long frames,
                               const PaStreamCallbackTimeInfo* /*time_info*/,
                               PaStreamCallbackFlags status_flags, void* user_data) {
    auto* capture = static_cast<SoundCardCapture*>(user_data);
    // With no input buffer nothing is stamped or queued, but the stream keeps running.
    if (input != nullptr)
        capture->capture(static_cast<const float*>(input), frames, capture->channels_,
                         status_flags);
    return paContinue;
}

void SoundCardCapture::capture(const float* samples, std::size_t frames, int channels,
                               unsigned long status_flags) noexcept {
    // The time is stamped before the gate test, so a callback whose gate is closed still counts as
    // alive.
    last_callback_.store(monotonic_seconds(), std::memory_order_relaxed);
    unsigned expected = kOpen;
    // This succeeds only when the gate is exactly open with no call marked; otherwise the block is
    // dropped.
    if (!gate_.compare_exchange_strong(expected, kOpen | kInCall))
        return;
    if (status_flags != 0)
        RealtimeLog::instance().debug(log_.get(), "Soundcard input {} status flags {:#x}",
                                      device_name_.c_str(), status_flags);
    queue_(samples, frames, channels);
    gate_.fetch_and(~kInCall);
}

void SoundCardCapture::queue_(const float* samples, std::size_t frames, int channels) noexcept {
    // A driver or a virtual device can deliver samples that are not
    // numbers; they enter the queue as silence, so nothing downstream (the
    // deck's effects, the mix, a recording) ever sees them.
    auto finite = [](float s) { return std::isfinite(s) ? s : 0.0f; };
    // room is block_frames from the constructor; e.g. 256 with 600 frames given queues blocks of
    // 256, 256 and 88.
    const std::size_t room = stereo_.size() / 2;
    while (frames > 0) {
        // Blocks are buffer_size frames; anything longer goes in pieces.
        const std::size_t count = std::min(frames, room);
        // Mono is copied to both sides; otherwise the input is taken as already interleaved
        // stereo.
        if (channels == 1) {
            for (std::size_t i = 0; i < count; ++i) {
                const float s = finite(samples[i]);
                stereo_[2 * i] = s;
                stereo_[2 * i + 1] = s;
            }
        } else {
            for (std::size_t i = 0; i < 2 * count; ++i)
                stereo_[i] = finite(samples[i]);
        }
        queue_ptr_->append(stereo_.data(), count);
        // The source advances by whole input frames, channels samples each.
        samples += count * static_cast<std::size_t>(channels);
        frames -= count;
    }
}

}  // namespace tarvio
