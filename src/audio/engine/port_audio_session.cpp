#include "audio/engine/port_audio_session.h"

#include <atomic>

namespace tarvio {

namespace {
std::atomic<bool> termination_forgone{false};
}  // namespace

PortAudioSession::PortAudioSession() : error_(Pa_Initialize()) {}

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
