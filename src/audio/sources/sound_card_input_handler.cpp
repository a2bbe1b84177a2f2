/*
 * Runs one sound-card input as a live source. start() opens a PortAudio session and a capture
 * stream whose callback feeds a SoundCardCapture, which appends stereo blocks to the handler's
 * LiveBlockQueue; get_audio_data reads that queue on the render thread. The queue outlives any one
 * stream, while the session, capture and stream are replaced on each start and given up in
 * close_stream_. Closing shuts the capture's gate first, then hands the stream to StreamCloser
 * with its session and capture held alive. stop() then empties the queue.
 */
#include "audio/sources/sound_card_input_handler.h"

#include <portaudio.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "audio/engine/port_audio_session.h"
#include "audio/engine/stream_closer.h"
#include "audio/realtime/realtime_log.h"
#include "audio/sources/sound_card_capture.h"

namespace tarvio {

namespace {

// Blocks kept at most, in units of the block size.
constexpr std::size_t kMaxBlocks = 4;

// Sizes must be at least 1, so 0 or a negative value becomes 1.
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
      buffer_(std::make_shared<LiveBlockQueue>(kMaxBlocks * positive(buffer_size),
                                               positive(buffer_size), positive(buffer_size))) {
    RealtimeLog::instance();  // started here, never first on a callback thread
}

SoundCardInputHandler::~SoundCardInputHandler() {
    stop();
}

bool SoundCardInputHandler::start() {
    // A second start while running succeeds without opening another stream.
    if (is_running_.load())
        return true;
    try {
        auto session = std::make_shared<PortAudioSession>();
        if (!session->ok())
            throw std::runtime_error(session->error_text());
        // Device ids outside PortAudio's count are rejected before Pa_GetDeviceInfo is asked about
        // them.
        if (device_id_ < 0 || device_id_ >= Pa_GetDeviceCount())
            throw std::runtime_error(PortAudioSession::describe(paInvalidDevice));
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device_id_);
        if (info == nullptr)
            throw std::runtime_error(PortAudioSession::describe(paInvalidDevice));
        // A device without inputs fails without calling on_error, and nothing has been opened yet.
        if (info->maxInputChannels < 1) {
            log_->error("Soundcard input device {} has no input channels", device_name_);
            return false;
        }
        // More than two inputs are cut to the first two, which the capture treats as stereo.
        input_channels_ = std::min(info->maxInputChannels, 2);

        PaStreamParameters parameters{};
        parameters.device = device_id_;
        parameters.channelCount = input_channels_;
        parameters.sampleFormat = paFloat32;
        parameters.suggestedLatency = info->defaultHighInputLatency;
        auto capture = std::make_shared<SoundCardCapture>(buffer_, positive(buffer_size_),
                                                          input_channels_, device_name_, log_);
        PaStream* stream = nullptr;
        // A buffer size of 0 or less asks PortAudio to choose the frames per buffer, so a callback
        // may bring more than buffer_size frames; the capture splits them.
        PaError error = Pa_OpenStream(&stream, &parameters, nullptr, target_sample_rate_,
                                      static_cast<unsigned long>(std::max(buffer_size_, 0)),
                                      paNoFlag, &SoundCardCapture::callback, capture.get());
        if (error != paNoError)
            throw std::runtime_error(PortAudioSession::describe(error));
        // These members are set before the gate opens and the stream starts, so if the start
        // throws, close_stream_ in the catch closes the opened stream together with this capture
        // and session.
        session_ = std::move(session);
        capture_ = std::move(capture);
        stream_ = stream;
        capture_->open_gate();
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
    // Only a start that gets this far counts as running.
    is_running_.store(true);
    is_connected_.store(true);
    log_->info("Soundcard input started: {} ({} channels, {} Hz)", device_name_, input_channels_,
               target_sample_rate_);
    return true;
}

void SoundCardInputHandler::close_stream_() {
    if (stream_ != nullptr) {
        auto* stream = static_cast<PaStream*>(std::exchange(stream_, nullptr));
        // A stream that stopped calling back is not waited for: its server
        // is gone and PortAudio's stop would not come back.
        const bool stalled = capture_->seconds_since_callback() >= kStallSeconds;
        if (!capture_->close_gate(kCloseLimit))
            log_->warn("Soundcard input callback on {} still running at close", device_name_);
        if (stalled)
            log_->warn("Soundcard input {} stopped delivering audio; its stream is left behind",
                       device_name_);
        try {
            // The pair holds the session and the capture for the closer, so the callback's user
            // data and PortAudio stay alive until the stream is done with, even after this handler
            // drops its references.
            auto keep_alive = std::make_shared<
                std::pair<std::shared_ptr<PortAudioSession>, std::shared_ptr<SoundCardCapture>>>(
                session_, capture_);
            StreamCloser::close(stream, std::move(keep_alive), true,
                                stalled ? std::chrono::milliseconds(0) : kCloseLimit, device_name_);
        } catch (const std::exception& e) {
            // No thread could be started: the stream is left open (its gate
            // closed) rather than waited on without bound.
            log_->error("Error closing soundcard input stream: {}", e.what());
            PortAudioSession::never_terminate();
        }
    }
    // These are reset on every path, including a start that failed before any stream was opened.
    capture_.reset();
    session_.reset();
}

void SoundCardInputHandler::stop() {
    const bool was_open = stream_ != nullptr;
    // Running is cleared before the stream closes, so from here on the render thread gets silence.
    is_running_.store(false);
    is_connected_.store(false);
    close_stream_();
    // Clearing re-arms the prefill, so after a later start the reader gets silence until a block's
    // worth is queued again.
    buffer_->clear();
    if (was_open)
        log_->info("Soundcard input stopped: {}", device_name_);
}

bool SoundCardInputHandler::is_running() const {
    return is_running_.load();
}
bool SoundCardInputHandler::is_connected() const {
    return is_connected_.load();
}

bool SoundCardInputHandler::get_audio_data(float* out, std::size_t frames) noexcept {
    // out holds frames interleaved stereo frames; it is always filled, and the call always returns
    // true.
    if (is_running_.load())
        buffer_->read(out, frames);
    else
        std::fill(out, out + frames * 2, 0.0f);
    return true;
}

std::size_t SoundCardInputHandler::buffered_frames() const {
    return buffer_->frames();
}

Record SoundCardInputHandler::get_status() const {
    const std::size_t frames = buffered_frames();
    Record status;
    status.set("device_id", device_id_);
    status.set("device_name", device_name_);
    status.set("is_running", Value{is_running()});
    status.set("is_connected", Value{is_connected()});
    // Example: 1024 frames at 48000 Hz give about 0.021 seconds; the value is 0 when the rate is
    // not positive.
    status.set(
        "buffer_seconds",
        Value{target_sample_rate_ > 0 ? static_cast<double>(frames) / target_sample_rate_ : 0.0});
    status.set("sample_rate", target_sample_rate_);
    return status;
}

std::vector<InputDeviceInfo> SoundCardInputHandler::get_available_input_devices() {
    // Each call opens a session of its own for the query.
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
            // Devices with no info or no input channels are skipped.
            if (info == nullptr || info->maxInputChannels <= 0)
                continue;
            const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
            devices.push_back({i, info->name != nullptr ? info->name : "", info->maxInputChannels,
                               host != nullptr && host->name != nullptr ? host->name : ""});
        }
    } catch (const std::exception& e) {
        log->error("Failed to query input devices: {}", e.what());
        // Any failure yields an empty list rather than a partial one.
        devices.clear();
    }
    return devices;
}

}  // namespace tarvio
