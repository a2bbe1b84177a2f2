// PluginFaultWatch: decides, block by block, when a plug-in misbehaves
// badly enough to be taken off the audio: its processing reports errors or
// gives samples that are not numbers for several blocks in a row, or takes
// far longer than the block lasts for several blocks in a row, or throws.
// Single bad blocks are forgiven (the host passes those blocks through
// dry); only a run of them trips the watch.
//
// Threads: render thread only (one watch per plug-in instance).
#pragma once

#include <cstdint>

namespace tarvio {

class PluginFaultWatch {
  public:
    enum class Fault : int { none = 0, errors, non_finite, too_slow, exception };
    enum class Block { ok, error, non_finite };

    /// Blocks in a row that report errors or non-finite samples before a trip.
    static constexpr int kFailedBlocksInARow = 3;
    /// Blocks in a row longer than kSlowFactor times their duration before a trip.
    static constexpr int kSlowBlocksInARow = 4;
    static constexpr double kSlowFactor = 4.0;

    /// Records one processed block and its wall-clock cost; returns the
    /// fault that trips the watch, or Fault::none.
    Fault record(Block block, double elapsed_seconds, double block_seconds) noexcept;

    /// Starts counting afresh (after the plug-in is given another chance).
    void reset() noexcept;

    /// What a fault means, for the log and the user.
    static const char* describe(Fault fault) noexcept;

  private:
    int failed_in_a_row_ = 0;
    int slow_in_a_row_ = 0;
};

}  // namespace tarvio
