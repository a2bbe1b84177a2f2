#include "audio/engine/port_audio_session.h"

namespace tarvio {

PortAudioSession::PortAudioSession() : error_(Pa_Initialize()) {}

PortAudioSession::~PortAudioSession() {
    if (error_ == paNoError)
        Pa_Terminate();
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
