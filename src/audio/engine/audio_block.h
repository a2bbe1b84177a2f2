// AudioBlock: an owned block of interleaved samples, frames x channels
// (left, right for stereo), 32-bit float at the engine's sample rate. Used
// by the engine's block operations outside the render path; the render path
// works on preallocated buffers instead.
//
// Threads: a plain value.
#pragma once

#include <cstddef>
#include <vector>

namespace tarvio {

struct AudioBlock {
    std::vector<float> samples;
    int channels = 2;

    std::size_t frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

}  // namespace tarvio
