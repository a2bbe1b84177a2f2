// AudioEngine: opening the master output's device stream, at the engine's
// rate or, for a device that refuses it, at the device's own rate behind a
// RateConverter; and the start that opens the device on a helper thread.
#include <cmath>
#include <exception>

#include "audio/engine/audio_engine.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/rate_converter.h"
#include "audio/engine/virtual_output.h"
#include "utils/audio_loggers.h"
#include "utils/startup_trace.h"

namespace tarvio {

// Only sets the flag, under _lock, for the next start to read.
void AudioEngine::open_next_start_in_background() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    open_next_in_background_ = true;
}

// Opens device_ with rendering from the first callback. If it throws AudioStreamError, the system
// default is tried next, but only when retry_with_default is set and device_ is not already the
// default. The stream's device index, the main device's index and the rate actually used are then
// recorded.
std::unique_ptr<OutputStream> AudioEngine::open_master_stream_(const RenderFunction& render,
                                                               bool retry_with_default) {
    int rate = sample_rate;
    std::unique_ptr<OutputStream> stream;
    validated_device_();
    try {
        stream = open_device_stream_(device_, render, true, rate);
    } catch (const AudioStreamError& e) {
        if (!retry_with_default || device_.is_default())
            throw;
        engine_log()->warn("Error starting audio stream on device {}: {}; trying default device",
                           device_.to_string(), e.what());
        stream = open_device_stream_(DeviceChoice::system_default(), render, true, rate);
    }
    playing_index_ = stream->device_index();
    main_index_ = resolve_index_(device_);
    device_rate_ = rate;
    // Playing on the main device clears told_unavailable_, so that a later failure to start is
    // reported again.
    if (playing_index_.load() == main_index_.load())
        told_unavailable_ = false;
    return stream;
}

// Tries the engine's sample_rate first. If the device refuses it and own_rate_instead_ finds a
// rate the device takes, the stream opens at that rate and render is wrapped in a RateConverter.
// For example, with an engine at 48000 Hz and a device that only takes 44100 Hz, the stream opens
// at 44100 and `rate` is set to 44100. Any other failure is rethrown as it was.
std::unique_ptr<OutputStream> AudioEngine::open_device_stream_(const DeviceChoice& device,
                                                               const RenderFunction& render,
                                                               bool render_at_once, int& rate) {
    auto session = _portaudio();
    try {
        auto stream = std::make_unique<OutputStream>(session, device, sample_rate, buffer_size,
                                                     render, render_at_once);
        rate = sample_rate;
        return stream;
    } catch (const AudioStreamError&) {
        const int own = own_rate_instead_(device);
        if (own == 0)
            throw;
        engine_log()->warn("Output device does not take {} Hz; using its own rate of {} Hz",
                           sample_rate, own);
        auto converter = std::make_shared<RateConverter>(render, sample_rate, own, buffer_size);
        auto stream = std::make_unique<OutputStream>(
            session, device, own, buffer_size, RateConverter::wrap(converter), render_at_once);
        rate = own;
        return stream;
    }
}

// Returns 0 whenever a change of rate would not help. That is the case when the device reports no
// info, when it accepts sample_rate (so the failure had another cause), or when its default rate
// is non-positive, equal to sample_rate, or also refused.
int AudioEngine::own_rate_instead_(const DeviceChoice& device) {
    const int index = resolve_index_(device);
    const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
    if (info == nullptr)
        return 0;
    // The parameters OutputStream opens with.
    PaStreamParameters params{};
    params.device = index;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultHighOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &params, sample_rate) == paFormatIsSupported)
        return 0;  // the rate was not the reason
    // The default rate is a double and is rounded, so 44100.0 becomes 44100.
    const auto own = static_cast<int>(std::lround(info->defaultSampleRate));
    if (own <= 0 || own == sample_rate ||
        Pa_IsFormatSupported(nullptr, &params, own) != paFormatIsSupported)
        return 0;
    return own;
}

void AudioEngine::tell_own_rate_once_() {
    const int device = playing_index_.load();
    // When the rates match again, the remembered device is forgotten, so a later mismatch on the
    // same device is reported anew.
    if (device_rate_.load() == sample_rate) {
        told_own_rate_device_ = -1;
        return;
    }
    // Said once per device: leaving multiroom mode restarts the output.
    if (device == told_own_rate_device_)
        return;
    told_own_rate_device_ = device;
    report_start_notice_(own_rate_notice_());
}

OutputNotice AudioEngine::own_rate_notice_() {
    OutputNotice notice;
    notice.kind = OutputNotice::Kind::own_rate;
    notice.device = device_name(DeviceChoice::device(playing_index_.load()));
    notice.program_rate = sample_rate;
    notice.device_rate = device_rate_.load();
    return notice;
}

// Holds _lock for the whole opening. OpeningEnds clears opening_ on every way out, including the
// early return and any exception.
void AudioEngine::open_in_background_(std::uint64_t generation, RenderFunction render,
                                      bool retry_with_default) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    struct OpeningEnds {
        std::atomic<bool>& opening;
        ~OpeningEnds() { opening = false; }
    } opening_ends{opening_};
    // A stop, start or device change since has made this start obsolete.
    if (generation != generation_ || !_running)
        return;
    StartupTrace::mark("audio: opening the output device");
    // On success the watchdog is started and the own-rate notice is given. Any exception falls
    // through to the virtual output below.
    try {
        _stream = open_master_stream_(render, retry_with_default);
        watchdog_->start();
        StartupTrace::mark("audio: output device plays");
        tell_own_rate_once_();
        return;
    } catch (const std::exception& e) {
        engine_log()->error("Error starting audio stream: {}", e.what());
    }
    stand_in_after_failed_start_(render);
}

void AudioEngine::start_output(RenderFunction render) noexcept {
    try {
        std::lock_guard<std::recursive_mutex> lock(_lock);
        try {
            start_stream(render, true);
            return;
        } catch (const std::exception&) {
            // start_stream has logged why.
        }
        stand_in_after_failed_start_(render);
    } catch (const std::exception& e) {
        engine_log()->error("Could not start the master output: {}", e.what());
    }
}

// render_ and _running are set before the virtual output is built and are reset if it cannot be
// built. The `unavailable` notice is sent once, and told_unavailable_ stays set until a start on
// the main device clears it.
void AudioEngine::stand_in_after_failed_start_(const RenderFunction& render) {
    // The mixer, the recorder and the streamer go on at real time, and the
    // devices are tried again as after a loss until one plays.
    engine_log()->warn("No output device could be opened; the virtual output renders meanwhile");
    try {
        render_ = render;
        _running = true;
        _virtual_output = std::make_unique<VirtualOutput>(render, buffer_size, sample_rate);
        standby_ = true;
        watchdog_->recover(generation_);
    } catch (const std::exception& e) {
        engine_log()->error("Could not start the virtual output: {}", e.what());
        _running = false;
        render_ = nullptr;
    }
    if (told_unavailable_)
        return;
    told_unavailable_ = true;
    OutputNotice notice;
    notice.kind = OutputNotice::Kind::unavailable;
    notice.device = device_name(device_);
    report_start_notice_(notice);
}

// Without a notice handler, the notice is stored for later. Only one stored notice is kept, so a
// newer one replaces an older one nobody has heard.
void AudioEngine::report_start_notice_(const OutputNotice& notice) {
    std::lock_guard<std::mutex> lock(start_notice_mutex_);
    if (notice_handler_set_)
        watchdog_->report(notice);
    else
        unheard_start_notice_ = notice;
}

// Once joined, the thread is no longer joinable, so a second call does nothing.
void AudioEngine::join_opener_() noexcept {
    if (opener_.joinable())
        opener_.join();
}

}  // namespace tarvio
