// SpeechBackend: one speech engine behind the Prism C interface. The two
// engines of this build (SpeechDispatcherBackend, EspeakBackend) and any
// back-end a host program puts into a PrismBackendList derive from it.
//
// Threads: an object is used by one thread at a time (the C interface's
// caller serialises its calls); engines may report events on their own
// threads, which each implementation guards itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prism/prism.h"

namespace tarvio::prism {

class SpeechBackend {
  public:
    virtual ~SpeechBackend() = default;

    /// Connects to the engine. Called once, before any other member.
    virtual PrismError initialize() = 0;
    /// PRISM_FEATURE_* bits of the initialised back-end.
    virtual std::uint64_t features() const = 0;

    virtual PrismError speak(const std::string& text, bool interrupt) = 0;
    /// Speech and braille together; by default speech alone.
    virtual PrismError output(const std::string& text, bool interrupt) {
        return speak(text, interrupt);
    }
    virtual PrismError is_speaking(bool& speaking) {
        speaking = false;
        return PRISM_ERROR_NOT_SUPPORTED;
    }
    virtual PrismError stop() { return PRISM_ERROR_NOT_SUPPORTED; }

    /// Rate and volume in 0.0 ... 1.0 (already brought into range).
    virtual PrismError set_rate(float rate) { return PRISM_ERROR_NOT_SUPPORTED; }
    virtual PrismError set_volume(float volume) { return PRISM_ERROR_NOT_SUPPORTED; }

    /// The engine's voice names, in its own order.
    virtual PrismError list_voices(std::vector<std::string>& names) {
        return PRISM_ERROR_NOT_SUPPORTED;
    }
    /// Selects a voice by one of the names list_voices gave.
    virtual PrismError set_voice(const std::string& name) { return PRISM_ERROR_NOT_SUPPORTED; }
};

}  // namespace tarvio::prism
