// AudioTap: something that takes a copy of rendered audio: the master
// recorder (pre-roll or file), the live streamer, a per-deck recorder. The
// render thread hands every block to push_block; the tap only copies it
// into storage it allocated beforehand (a BlockQueue, for instance) and
// returns. Its own thread converts, encodes and writes.
//
// Threads: push_block on the render thread only. It must not allocate,
// wait on a lock another thread may hold for long, or do I/O, and must
// never throw. shutdown() and everything else on other threads.
#pragma once

#include <cstddef>

namespace tarvio {

class AudioTap {
  public:
    virtual ~AudioTap() = default;

    /// A copy of one block: `frames` interleaved stereo frames at the
    /// engine's sample rate, after master volume and master effects for the
    /// master taps, post-fader for a deck. Values may exceed +-1.0.
    virtual void push_block(const float* block, std::size_t frames) noexcept = 0;

    /// The mixer's cleanup ends the live streamer (without notification) and
    /// the per-deck recorders through this; the master recorder is left to
    /// its owner. Runs on the user-interface thread.
    virtual void shutdown() {}
};

}  // namespace tarvio
