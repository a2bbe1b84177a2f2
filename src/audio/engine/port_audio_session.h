// PortAudioSession: keeps the PortAudio library initialised while it lives.
// PortAudio counts its initialisations, so sessions may nest; the library is
// terminated when the last one goes. Opening a session reads the system's
// device list: environment that changes the device list (ALSA_CONFIG_PATH,
// the JACK server name) must be set before the first session. The first
// session takes over the initialisation of a start-up warm-up
// (PortAudioWarmUp) when one was started.
//
// After a sound device was lost, or a stream was left behind because its
// stop did not come back, the library is no longer terminated: its host
// APIs may still hold connections to a sound server that died (PortAudio's
// JACK host API then crashes in Pa_Terminate) and threads that never return.
// The process ends without it.
//
// Threads: create and destroy on ordinary (non-render) threads;
// never_terminate from any thread.
#pragma once

#include <string>

#include <portaudio.h>

namespace tarvio {

class PortAudioSession {
  public:
    /// Initialises PortAudio; ok() tells whether that worked.
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    bool ok() const { return error_ == paNoError; }
    /// PortAudio's text for the initialisation error (empty when ok).
    std::string error_text() const;

    /// From now on no session terminates the library (see above).
    static void never_terminate() noexcept;

    /// PortAudio's text for an error code, with the host's own message for
    /// paUnanticipatedHostError.
    static std::string describe(PaError error);

  private:
    PaError error_ = paNoError;
};

}  // namespace tarvio
