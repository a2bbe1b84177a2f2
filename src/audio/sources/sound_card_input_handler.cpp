#include "audio/sources/sound_card_input_handler.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "audio/engine/port_audio_session.h"
#include "audio/realtime/realtime_log.h"

namespace tarvio {

namespace {

// Blocks kept at most, in units of the block size.
constexpr std::size_t kMaxBlocks = 4;

int capture_callback(const void* input, void* /*output*/, unsigned long frames,
                     const PaStreamCallbackTimeInfo* /*time_info*/,
                     PaStreamCallbackFlags status_flags, void* user_data) {
    auto* handler = static_cast<SoundCardInputHandler*>(user_data);
    if (input != nullptr)
        handler->_input_callback(static_cast<const float*>(input), frames,
                                 handler->input_channels(), status_flags);
    return paContinue;
}

std::size_t positive(int value) {
    return static_cast<std::size_t>(std::max(value, 1));
}

}  // namespace

SoundCardInputHandler::SoundCardInputHandler(int device_id, std::string device_name,
                                             int target_sample_rate, int buffer_size)
    : device_id_(device_id),
      device_name_(std::move(device_name)),
      target_sample_rate_(target_sample_rate),
      buffer_size_(buffer_size),
      log_(get_logger("soundcard_input")),
      buffer_(kMaxBlocks * positive(buffer_size), positive(buffer_size), positive(buffer_size)),
      stereo_(positive(buffer_size) * 2) {
    RealtimeLog::instance();  // started here, never first on a callback thread
}

SoundCardInputHandler::~SoundCardInputHandler() {
    stop();
}

bool SoundCardInputHandler::start() {
    if (is_running_.load())
        return true;
    try {
        auto session = std::make_unique<PortAudioSession>();
        if (!session->ok())
            throw std::runtime_error(session->error_text());
        if (device_id_ < 0 || device_id_ >= Pa_GetDeviceCount())
            throw std::runtime_error(PortAudioSession::describe(paInvalidDevice));
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device_id_);
        if (info == nullptr)
            throw std::runtime_error(PortAudioSession::describe(paInvalidDevice));
        if (info->maxInputChannels < 1) {
            log_->error("Soundcard input device {} has no input channels", device_name_);
            return false;
        }
        input_channels_ = std::min(info->maxInputChannels, 2);

        PaStreamParameters parameters{};
        parameters.device = device_id_;
        parameters.channelCount = input_channels_;
        parameters.sampleFormat = paFloat32;
        parameters.suggestedLatency = info->defaultHighInputLatency;
        PaStream* stream = nullptr;
        PaError error = Pa_OpenStream(&stream, &parameters, nullptr, target_sample_rate_,
                                      static_cast<unsigned long>(std::max(buffer_size_, 0)),
                                      paNoFlag, capture_callback, this);
        if (error != paNoError)
            throw std::runtime_error(PortAudioSession::describe(error));
        session_ = std::move(session);
        stream_ = stream;
        error = Pa_StartStream(stream);
        if (error != paNoError)
            throw std::runtime_error(PortAudioSession::describe(error));
    } catch (const std::exception& e) {
        log_->error("Failed to start soundcard input {}: {}", device_name_, e.what());
        close_stream_();
        if (on_error)
            on_error(e.what());
        return false;
    }
    is_running_.store(true);
    is_connected_.store(true);
    log_->info("Soundcard input started: {} ({} channels, {} Hz)", device_name_, input_channels_,
               target_sample_rate_);
    return true;
}

void SoundCardInputHandler::close_stream_() {
    if (stream_ != nullptr) {
        auto* stream = static_cast<PaStream*>(stream_);
        PaError error = Pa_IsStreamStopped(stream) == 1 ? paNoError : Pa_StopStream(stream);
        const PaError closed = Pa_CloseStream(stream);
        if (error == paNoError)
            error = closed;
        if (error != paNoError)
            log_->warn("Error closing soundcard input stream: {}",
                       PortAudioSession::describe(error));
        stream_ = nullptr;
    }
    session_.reset();
}

void SoundCardInputHandler::stop() {
    const bool was_open = stream_ != nullptr;
    is_running_.store(false);
    is_connected_.store(false);
    close_stream_();
    buffer_.clear();
    if (was_open)
        log_->info("Soundcard input stopped: {}", device_name_);
}

bool SoundCardInputHandler::is_running() const {
    return is_running_.load();
}
bool SoundCardInputHandler::is_connected() const {
    return is_connected_.load();
}

void SoundCardInputHandler::_input_callback(const float* samples, std::size_t frames, int channels,
                                            unsigned long status_flags) noexcept {
    if (status_flags != 0)
        RealtimeLog::instance().debug(log_.get(), "Soundcard input {} status flags {:#x}",
                                      device_name_.c_str(), status_flags);
    // A driver or a virtual device can deliver samples that are not
    // numbers; they enter the queue as silence, so nothing downstream (the
    // deck's effects, the mix, a recording) ever sees them.
    auto finite = [](float s) { return std::isfinite(s) ? s : 0.0f; };
    const std::size_t room = stereo_.size() / 2;
    while (frames > 0) {
        // Blocks are buffer_size frames; anything longer goes in pieces.
        const std::size_t count = std::min(frames, room);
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
        buffer_.append(stereo_.data(), count);
        samples += count * static_cast<std::size_t>(channels);
        frames -= count;
    }
}

bool SoundCardInputHandler::get_audio_data(float* out, std::size_t frames) noexcept {
    if (is_running_.load())
        buffer_.read(out, frames);
    else
        std::fill(out, out + frames * 2, 0.0f);
    return true;
}

std::size_t SoundCardInputHandler::buffered_frames() const {
    return buffer_.frames();
}

Record SoundCardInputHandler::get_status() const {
    const std::size_t frames = buffered_frames();
    Record status;
    status.set("device_id", device_id_);
    status.set("device_name", device_name_);
    status.set("is_running", Value{is_running()});
    status.set("is_connected", Value{is_connected()});
    status.set(
        "buffer_seconds",
        Value{target_sample_rate_ > 0 ? static_cast<double>(frames) / target_sample_rate_ : 0.0});
    status.set("sample_rate", target_sample_rate_);
    return status;
}

std::vector<InputDeviceInfo> SoundCardInputHandler::get_available_input_devices() {
    static auto log = get_logger("soundcard_input");
    std::vector<InputDeviceInfo> devices;
    try {
        PortAudioSession session;
        if (!session.ok())
            throw std::runtime_error(session.error_text());
        const PaDeviceIndex count = Pa_GetDeviceCount();
        if (count < 0)
            throw std::runtime_error(PortAudioSession::describe(count));
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (info == nullptr || info->maxInputChannels <= 0)
                continue;
            const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
            devices.push_back({i, info->name != nullptr ? info->name : "", info->maxInputChannels,
                               host != nullptr && host->name != nullptr ? host->name : ""});
        }
    } catch (const std::exception& e) {
        log->error("Failed to query input devices: {}", e.what());
        devices.clear();
    }
    return devices;
}

}  // namespace tarvio
