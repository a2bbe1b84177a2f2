// VirtualOutput: the master output when the user chose no physical device.
// A background thread calls the render function with a silent block of
// `buffer_size` frames once per block duration, paced on a monotonic clock;
// the filled block is discarded. A loop that falls behind starts again from
// "now" instead of rendering extra blocks to catch up.
//
// Every call passes through a gate: once stop() has begun, no new call
// starts, even when a call in progress outlives stop()'s wait (the thread is
// then left to finish that call on its own and end).
//
// Threads: constructed, stopped and destroyed on ordinary threads; the
// render function runs on the object's own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "audio/engine/render_function.h"

namespace tarvio {

class VirtualOutput {
  public:
    /// Starts the thread at once.
    VirtualOutput(RenderFunction render, int buffer_size, int sample_rate);
    /// stop() with the default wait.
    ~VirtualOutput();
    VirtualOutput(const VirtualOutput&) = delete;
    VirtualOutput& operator=(const VirtualOutput&) = delete;

    /// Closes the gate and waits up to `wait` for a call in progress. After
    /// the return the render function is never called again. True when the
    /// thread has ended.
    bool stop(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

    /// Calls made so far.
    std::uint64_t blocks_rendered() const;

  private:
    struct Shared;
    static void loop_(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace tarvio
