// EspeakBackend: the eSpeak NG engine in process (libespeak-ng), playing
// through the engine's own audio output (PulseAudio or ALSA).
//
// libespeak-ng does not report a missing sound device: it accepts the text
// and drops the sound. So the back-end offers speaking only when the system
// shows an audio output it could play to (a PulseAudio or PipeWire server,
// an ALSA playback device, or a user ALSA configuration); without one it
// still loads, lists and selects voices but answers PRISM_ERROR_NO_AUDIO_OUTPUT
// to speech, and the best back-end passes it by.
//
// The engine is one per process: every EspeakBackend shares it, and with it
// the voice, rate and volume last set. It is loaded by the first back-end
// initialised and stays loaded until the process ends. The library itself
// is opened then too (EspeakLibrary); when it cannot be, initialize() logs
// why through PrismLog and answers PRISM_ERROR_BACKEND_UNAVAILABLE.
//
// Threads: one caller at a time per object; the shared engine is guarded.
#pragma once

#include "platform/lazy_library.h"
#include "prism/espeak_library.h"
#include "prism/speech_backend.h"

namespace tarvio::prism {

class EspeakBackend : public SpeechBackend {
  public:
    static constexpr const char* NAME = "eSpeak NG";

    /// Uses the process's libespeak-ng; tests pass a library that cannot be had.
    explicit EspeakBackend(platform::LazyLibrary<EspeakLibrary>& library =
                               platform::LazyLibrary<EspeakLibrary>::process_wide());

    PrismError initialize() override;
    std::uint64_t features() const override;
    PrismError speak(const std::string& text, bool interrupt) override;
    PrismError is_speaking(bool& speaking) override;
    PrismError stop() override;
    PrismError set_rate(float rate) override;
    PrismError set_volume(float volume) override;
    PrismError list_voices(std::vector<std::string>& names) override;
    PrismError set_voice(const std::string& name) override;

    /// True when the system shows an audio output eSpeak NG could play to.
    static bool audio_output_present();

  private:
    platform::LazyLibrary<EspeakLibrary>& _library;
    const EspeakLibrary* _espeak = nullptr;  // set by a successful initialize()
    bool _can_play = false;
};

}  // namespace tarvio::prism
