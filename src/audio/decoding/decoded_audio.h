// audio/decoding: decoded audio, its cache per deck, resampling and sample conversion.
//
// DecodedAudio: a whole decoded file, interleaved stereo 32-bit float frames
// at `sample_rate`. Shared read-only between the mixer's cache, the deck and
// the render thread (std::shared_ptr<const DecodedAudio>).
//
// Threads: immutable once published.
#pragma once

#include <cstddef>

#include "audio/decoding/sample_allocator.h"

namespace tarvio {

struct DecodedAudio {
    SampleBuffer samples;
    int sample_rate = 0;
    int channels = 2;

    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

}  // namespace tarvio
