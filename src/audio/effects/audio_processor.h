// AudioProcessor: one stage of an effect chain's processing board, the
// common face of the built-in effects and of loaded plug-ins.
//
// Threads: process() runs on the render thread, under the chain's lock;
// the chain builds and changes its board on the user-interface thread.
#pragma once

#include <cstddef>

namespace tarvio {

class AudioProcessor {
  public:
    virtual ~AudioProcessor() = default;

    /// Processes `frames` samples of each channel in place (channel-major
    /// stereo). Must not allocate, lock anything slow or do I/O.
    virtual void process(float* left, float* right, std::size_t frames) = 0;
};

}  // namespace tarvio
