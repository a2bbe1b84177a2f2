// AudioProcessor: one stage of an effect chain's processing board, the
// common face of the built-in effects and of loaded plug-ins.
//
// Threads: process() runs on the render thread, one block at a time, from
// the board the chain last published; the chain builds its boards on the
// user-interface thread.
#pragma once

#include <cstddef>

namespace tarvio {

class AudioProcessor {
  public:
    virtual ~AudioProcessor() = default;

    /// Processes `frames` samples of each channel in place (channel-major
    /// stereo). Must not allocate, take a lock that another thread holds
    /// while allocating, loading or waiting, or do I/O.
    virtual void process(float* left, float* right, std::size_t frames) = 0;
};

}  // namespace tarvio
