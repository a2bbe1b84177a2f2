// PrismBackend: the object behind a PrismBackend* of the C interface: one
// SpeechBackend with its registry name, its initialised state and the voice
// names handed out by prism_backend_get_voice_name.
//
// Threads: one caller at a time (see prism/prism.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "prism/speech_backend.h"

struct PrismBackend {
    std::string name;
    std::unique_ptr<tarvio::prism::SpeechBackend> impl;
    bool initialized = false;
    std::uint64_t features = 0;
    bool voices_loaded = false;
    std::vector<std::string> voices;
};
