#include "audio/effects/effect_board.h"

#include <algorithm>
#include <cmath>

namespace tarvio {

EffectBoard::EffectBoard(std::vector<AudioProcessor*> stages,
                         std::vector<std::shared_ptr<EffectPlugin>> plugins)
    : stages_(std::move(stages)), plugins_(std::move(plugins)) {
    if (!stages_.empty()) {
        left_.assign(kMaxChunk, 0.0f);
        right_.assign(kMaxChunk, 0.0f);
    }
}

void EffectBoard::run(float* block, std::size_t frames) {
    if (stages_.empty())
        return;
    float* left = left_.data();
    float* right = right_.data();
    for (std::size_t done = 0; done < frames; done += kMaxChunk) {
        const std::size_t n = std::min(kMaxChunk, frames - done);
        float* frame = block + 2 * done;
        // A sample that is not a number would poison every tail and filter
        // state for good: it enters the board as silence.
        for (std::size_t i = 0; i < n; ++i) {
            const float l = frame[2 * i];
            const float r = frame[2 * i + 1];
            left[i] = std::isfinite(l) ? l : 0.0f;
            right[i] = std::isfinite(r) ? r : 0.0f;
        }
        for (AudioProcessor* stage : stages_)
            stage->process(left, right, n);
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] = left[i];
            frame[2 * i + 1] = right[i];
        }
    }
}

}  // namespace tarvio
