// SourceFactories: how a deck creates its live sources. The network stream
// source and the sound-card input source are made here, so the deck does
// not depend on their classes and tests can hand a deck sources of their
// own. A missing factory makes the corresponding load fail.
//
// Threads: used on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "audio/sources/source_handler.h"

namespace tarvio {

struct SourceFactories {
    /// A network stream source for an "http://" or "https://" address,
    /// decoding at `sample_rate`.
    std::function<std::unique_ptr<SourceHandler>(const std::string& url, int sample_rate)>
        network_stream;
    /// A sound-card input source for a PortAudio input device.
    std::function<std::unique_ptr<SourceHandler>(int device_index, const std::string& device_name,
                                                 int sample_rate, int buffer_size)>
        soundcard_input;
};

/// The program's own sources (filled in where the live sources are built).
SourceFactories default_source_factories();

}  // namespace tarvio
