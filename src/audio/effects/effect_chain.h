// EffectChain: the insert-effect rack of one signal path (one per deck, one
// for the master). The mixer hands every block through process().
//
// Threads: process() runs on the render thread; everything else on the
// user-interface thread.
//
// NOTE: placeholder until the built-in effects land: passes audio through.
#pragma once

#include <atomic>
#include <cstddef>

#include "utils/record.h"

namespace tarvio {

class EffectChain {
public:
    explicit EffectChain(int sample_rate = 44100) : sample_rate(sample_rate) {}

    /// Processes one interleaved stereo block (frames x 2 floats) in place.
    /// A disabled or empty chain returns at once. Never throws.
    void process(float* block, std::size_t frames) noexcept {
        (void)block;
        (void)frames;
    }

    Record to_dict() const { return {}; }
    void from_dict(const Record& data) { (void)data; }

    const int sample_rate;
    std::atomic<bool> enabled{false};
};

}  // namespace tarvio
