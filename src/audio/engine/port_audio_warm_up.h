// PortAudioWarmUp: starts PortAudio's initialisation on a helper thread at
// the very beginning of the program, so that reading the system's device
// list (tens of milliseconds with ALSA, about half a second with a JACK
// server) runs while the toolkit starts instead of before the window.
// The first PortAudioSession takes the initialisation over: it waits for the
// helper and then owns the initialisation the helper made, so sessions
// count as before and the library is still terminated when the last one
// goes. A warm-up that failed is forgotten and the session initialises
// PortAudio itself (reporting its own error).
//
// Threads: start() from the main thread before any PortAudio use;
// take_over() from PortAudioSession's constructor (any ordinary thread).
// The helper thread only calls Pa_Initialize.
#pragma once

#include <optional>

#include <portaudio.h>

namespace tarvio {

class PortAudioWarmUp {
  public:
    /// Starts the helper, once per process; later calls do nothing.
    static void start();
    /// The helper's result, once, after waiting for it: paNoError means the
    /// caller now owns one initialisation. Empty when no warm-up was
    /// started or it was already taken over.
    static std::optional<PaError> take_over();
};

}  // namespace tarvio
