#include "audio/engine/output_stream.h"

#include <cstring>

#include "audio/engine/audio_loggers.h"
#include "audio/realtime/realtime_log.h"

namespace tarvio {

OutputStream::OutputStream(std::shared_ptr<PortAudioSession> session, const DeviceChoice& device,
                           int sample_rate, int buffer_size, RenderFunction render)
    : session_(std::move(session)), render_(std::move(render)) {
    if (!session_ || !session_->ok())
        throw AudioStreamError(session_ ? session_->error_text() : "PortAudio is not initialised");
    PaDeviceIndex index = device.is_index() ? device.index() : Pa_GetDefaultOutputDevice();
    if (index == paNoDevice || index < 0)
        throw AudioStreamError("No default output device");
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr)
        throw AudioStreamError(PortAudioSession::describe(paInvalidDevice));

    PaStreamParameters params{};
    params.device = index;
    params.channelCount = 2;
    params.sampleFormat = paFloat32;
    params.suggestedLatency = info->defaultHighOutputLatency;
    params.hostApiSpecificStreamInfo = nullptr;

    PaError err = Pa_OpenStream(&stream_, nullptr, &params, sample_rate,
                                static_cast<unsigned long>(buffer_size), paNoFlag,
                                &OutputStream::callback_, this);
    if (err != paNoError) {
        stream_ = nullptr;
        throw AudioStreamError(PortAudioSession::describe(err));
    }
    err = Pa_StartStream(stream_);
    if (err != paNoError) {
        Pa_CloseStream(stream_);
        stream_ = nullptr;
        throw AudioStreamError(PortAudioSession::describe(err));
    }
}

OutputStream::~OutputStream() {
    if (stream_ == nullptr)
        return;
    PaError err = Pa_StopStream(stream_);
    if (err != paNoError)
        engine_log()->error("Error stopping audio stream: {}", PortAudioSession::describe(err));
    err = Pa_CloseStream(stream_);
    if (err != paNoError)
        engine_log()->error("Error stopping audio stream: {}", PortAudioSession::describe(err));
}

int OutputStream::callback_(const void*, void* output, unsigned long frames,
                            const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status,
                            void* user) {
    auto* self = static_cast<OutputStream*>(user);
    auto* out = static_cast<float*>(output);
    try {
        self->render_(out, frames, time_info, status);
    } catch (...) {
        std::memset(out, 0, frames * 2 * sizeof(float));
        RealtimeLog::instance().error(engine_log().get(),
                                      "Error in audio callback: unexpected exception");
    }
    return paContinue;
}

}  // namespace tarvio
