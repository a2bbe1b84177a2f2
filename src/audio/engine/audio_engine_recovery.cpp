// AudioEngine: what the device watchdog sees of the master output and does
// with it: checking the device stream, failing over to the virtual output,
// and trying devices until one plays (see DeviceWatchdog).
#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "audio/engine/audio_engine.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/virtual_output.h"
#include "audio/realtime/monotonic_seconds.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

/// Callbacks a device must make before it is given the rendering.
constexpr std::uint64_t kProvingCallbacks = 2;
/// How long a device may take to start asking for blocks once opened (a
/// freshly started sound server can be slow to begin); at least the stall
/// limit.
constexpr std::chrono::milliseconds kProvingTime{2000};
/// How long a hand-over waits for the block the old output is rendering.
constexpr std::chrono::milliseconds kHandOverWait{1000};

}  // namespace

int AudioEngine::resolve_index_(const DeviceChoice& device) {
    if (device.is_null())
        return -1;
    if (device.is_index())
        return device.index();
    try {
        _portaudio();
    } catch (const std::exception&) {
        return -1;
    }
    const PaDeviceIndex index = Pa_GetDefaultOutputDevice();
    return index == paNoDevice ? -1 : index;
}

std::string AudioEngine::device_name(const DeviceChoice& device) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    const int index = resolve_index_(device);
    const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
    if (info != nullptr && info->name != nullptr)
        return info->name;
    return device.to_string();
}

DeviceWatchdog::Check AudioEngine::check_output(double now) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    DeviceWatchdog::Check check;
    check.generation = generation_;
    if (!_stream)
        return check;
    const double silent_for = now - _stream->last_callback_seconds();
    const double limit = static_cast<double>(stall_limit.load().count()) / 1000.0;
    if (_stream->finished()) {
        check.reason = "PortAudio ended the stream";
    } else if (silent_for > limit) {
        check.reason = fmt::format("no callback for {} ms", std::llround(silent_for * 1000.0));
    } else {
        check.health = DeviceWatchdog::Health::healthy;
        return check;
    }
    check.health = DeviceWatchdog::Health::lost;
    check.device = device_name(DeviceChoice::device(_stream->device_index()));
    return check;
}

bool AudioEngine::fail_over(std::uint64_t generation) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (generation != generation_ || !_stream || !render_)
        return false;
    // A callback still inside the render function means the device is
    // slow, not gone.
    if (!_stream->close_gate(std::chrono::milliseconds(200))) {
        _stream->open_gate();
        return false;
    }
    std::unique_ptr<OutputStream> lost = std::move(_stream);
    PortAudioSession::never_terminate();
    playing_index_ = -1;
    device_rate_ = 0;
    standby_ = true;
    try {
        _virtual_output = std::make_unique<VirtualOutput>(render_, buffer_size, sample_rate);
    } catch (const std::exception& e) {
        engine_log()->error("Could not start the virtual output: {}", e.what());
    }
    // Its stop may never come back: a helper thread does it, unwaited.
    lost->close(std::chrono::milliseconds(0), true);
    return true;
}

std::vector<DeviceChoice> AudioEngine::recovery_devices() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    std::vector<DeviceChoice> devices;
    std::vector<int> indices;
    auto add = [&](const DeviceChoice& device) {
        const int index = resolve_index_(device);
        if (index < 0 || std::find(indices.begin(), indices.end(), index) != indices.end())
            return;
        indices.push_back(index);
        devices.push_back(device);
    };
    add(validated_device_());
    if (const auto backup = validated_backup_())
        add(*backup);
    add(DeviceChoice::system_default());
    return devices;
}

DeviceChoice AudioEngine::main_device() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    return validated_device_();
}

bool AudioEngine::plays_on_main_device() {
    return playing_main_device();
}

DeviceWatchdog::Attempt AudioEngine::try_device(std::uint64_t generation,
                                                const DeviceChoice& device) {
    using Attempt = DeviceWatchdog::Attempt;
    const std::string name = device_name(device);
    std::unique_ptr<OutputStream> candidate;
    int rate = sample_rate;
    {
        std::lock_guard<std::recursive_mutex> lock(_lock);
        if (generation != generation_ || !render_ || !_running)
            return Attempt::obsolete;
        try {
            // Opened silent: it renders only once it has shown that it runs.
            candidate = open_device_stream_(device, render_, false, rate);
        } catch (const std::exception& e) {
            engine_log()->debug("Could not open output device {}: {}", name, e.what());
            return Attempt::failed;
        }
    }
    const auto proving = std::max(kProvingTime, stall_limit.load());
    const double deadline = monotonic_seconds() + static_cast<double>(proving.count()) / 1000.0;
    while (candidate->callbacks() < kProvingCallbacks && monotonic_seconds() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (candidate->callbacks() < kProvingCallbacks) {
        engine_log()->debug("Output device {} opened but asks for no blocks", name);
        candidate->close(std::chrono::milliseconds(0), true);
        return Attempt::failed;
    }
    std::unique_ptr<OutputStream> previous;
    std::unique_ptr<VirtualOutput> stand_in;
    {
        std::lock_guard<std::recursive_mutex> lock(_lock);
        if (generation != generation_ || !_running) {
            candidate->close(std::chrono::milliseconds(0), true);
            return Attempt::obsolete;
        }
        // The old output renders its last block before the new one starts.
        if (_virtual_output) {
            _virtual_output->stop(kHandOverWait);
            stand_in = std::move(_virtual_output);
        }
        if (_stream) {
            if (!_stream->close_gate(kHandOverWait))
                engine_log()->warn("Audio callback still running at the hand-over");
            previous = std::move(_stream);
        }
        candidate->open_gate();
        _stream = std::move(candidate);
        playing_index_ = _stream->device_index();
        main_index_ = resolve_index_(device_);
        device_rate_ = rate;
        standby_ = false;
        // Said again once the main device has played; a backup standing in
        // does not make a later failure news.
        if (playing_index_.load() == main_index_.load())
            told_unavailable_ = false;
    }
    {
        // A start's `unavailable` nobody heard yet is no longer true.
        std::lock_guard<std::mutex> lock(start_notice_mutex_);
        if (unheard_start_notice_ && unheard_start_notice_->kind == OutputNotice::Kind::unavailable)
            unheard_start_notice_.reset();
    }
    if (previous)
        previous->close();
    return Attempt::played;
}

}  // namespace tarvio
