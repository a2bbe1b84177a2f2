#include "audio/engine/port_audio_warm_up.h"

#include <mutex>
#include <thread>

namespace tarvio {

namespace {

struct WarmUp {
    std::mutex mutex;
    std::thread helper;
    PaError result = paNoError;
    bool started = false;
    bool taken = false;
};

WarmUp& warm_up() {
    // Never destroyed: a helper not taken over by the end of the program is
    // not waited for by a static destructor.
    static WarmUp* instance = new WarmUp;
    return *instance;
}

}  // namespace

void PortAudioWarmUp::start() {
    WarmUp& state = warm_up();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.started)
        return;
    state.started = true;
    state.helper = std::thread([&state] { state.result = Pa_Initialize(); });
}

std::optional<PaError> PortAudioWarmUp::take_over() {
    WarmUp& state = warm_up();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.started || state.taken)
        return std::nullopt;
    state.taken = true;
    state.helper.join();
    return state.result;
}

}  // namespace tarvio
