// MasterMeter: the peak of the master signal, for the window's level report
// and its dead-air alarm. The render thread measures every master block;
// the user-interface thread reads the peak of the latest block and takes
// the highest peak since its previous take, so that no block between two
// polls of its timer goes unseen.
//
// Threads:
// - measure(): the render thread only (no allocation, no lock).
// - last_peak(): any thread.
// - take_held_peak(): one reader (the user-interface thread's timer).
#pragma once

#include <atomic>
#include <cstddef>

namespace tarvio {

class MasterMeter {
  public:
    /// Level reported for a peak of 0 (no signal), in dBFS.
    static constexpr double SILENT_DB = -120.0;

    /// Render thread: the peak of one master block of `samples` values.
    void measure(const float* block, std::size_t samples) noexcept;

    /// The peak of the latest block, linear (0 ... 1, above 1 when clipping).
    float last_peak() const noexcept { return last_peak_.load(std::memory_order_relaxed); }
    /// The highest block peak since the previous call, linear; resets it.
    float take_held_peak() noexcept { return held_peak_.exchange(0.0f, std::memory_order_relaxed); }

    /// A linear peak in dBFS; SILENT_DB for 0 and below.
    static double to_db(float peak) noexcept;

  private:
    std::atomic<float> last_peak_{0.0f};
    std::atomic<float> held_peak_{0.0f};
};

}  // namespace tarvio
