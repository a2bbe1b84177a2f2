/*
 * Holds one PortAudio initialisation per session object. The constructor adopts a successful
 * warm-up initialisation or else calls Pa_Initialize itself. The destructor terminates only a
 * successful initialisation, and only while no caller has asked, through a process-wide flag, that
 * termination be forgone.
 */
#include "audio/engine/port_audio_session.h"

#include <atomic>

#include "audio/engine/port_audio_warm_up.h"

namespace tarvio {

namespace {
// Process-wide and never reset: once set, no session destroyed afterwards calls Pa_Terminate.
std::atomic<bool> termination_forgone{false};
}  // namespace

PortAudioSession::PortAudioSession() {
    // The warm-up's initialisation, when it worked, becomes this session's.
    const std::optional<PaError> warmed = PortAudioWarmUp::take_over();
    error_ = warmed && *warmed == paNoError ? paNoError : Pa_Initialize();
}

PortAudioSession::~PortAudioSession() {
    if (error_ == paNoError && !termination_forgone.load())
        Pa_Terminate();
}

void PortAudioSession::never_terminate() noexcept {
    termination_forgone.store(true);
}

std::string PortAudioSession::error_text() const {
    return ok() ? std::string() : describe(error_);
}

std::string PortAudioSession::describe(PaError error) {
    std::string text = Pa_GetErrorText(error);
    if (error == paUnanticipatedHostError) {
        const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
        if (info != nullptr && info->errorText != nullptr && info->errorText[0] != '\0')
            text += std::string(" (") + info->errorText + ")";
    }
    return text;
}

}  // namespace tarvio
