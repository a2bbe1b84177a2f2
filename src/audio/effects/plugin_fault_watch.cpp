/*
 * Counts consecutive failed blocks and consecutive slow blocks for one plug-in and names the fault
 * when either run reaches its limit; reset() zeroes both runs and describe() gives each fault its
 * text.
 */
#include "audio/effects/plugin_fault_watch.h"

namespace tarvio {

PluginFaultWatch::Fault PluginFaultWatch::record(Block block, double elapsed_seconds,
                                                 double block_seconds) noexcept {
    failed_in_a_row_ = block == Block::ok ? 0 : failed_in_a_row_ + 1;
    // On the third non-ok block in a row, that block's own kind picks the fault; failures are
    // checked before slowness.
    if (failed_in_a_row_ >= kFailedBlocksInARow)
        return block == Block::error ? Fault::errors : Fault::non_finite;
    // With no block duration, no block counts as slow.
    const bool slow = block_seconds > 0.0 && elapsed_seconds > kSlowFactor * block_seconds;
    slow_in_a_row_ = slow ? slow_in_a_row_ + 1 : 0;
    if (slow_in_a_row_ >= kSlowBlocksInARow)
        return Fault::too_slow;
    return Fault::none;
}

void PluginFaultWatch::reset() noexcept {
    failed_in_a_row_ = 0;
    slow_in_a_row_ = 0;
}

const char* PluginFaultWatch::describe(Fault fault) noexcept {
    switch (fault) {
        case Fault::none:
            return "running";
        case Fault::errors:
            return "its processing reported errors";
        case Fault::non_finite:
            return "it produced samples that are not numbers";
        case Fault::too_slow:
            return "it took far longer than the audio blocks allow";
        case Fault::exception:
            return "it failed with an exception";
    }
    return "unknown fault";
}

}  // namespace tarvio
