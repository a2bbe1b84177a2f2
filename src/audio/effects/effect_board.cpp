#include "audio/effects/effect_board.h"

#include <algorithm>
#include <cmath>

namespace tarvio {
namespace {

void silence_non_finite(float* samples, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

}  // namespace

EffectBoard::EffectBoard(std::vector<AudioProcessor*> stages,
                         std::vector<std::shared_ptr<EffectPlugin>> plugins)
    : stages_(std::move(stages)), plugins_(std::move(plugins)) {
    if (!stages_.empty()) {
        left_.assign(kMaxChunk, 0.0f);
        right_.assign(kMaxChunk, 0.0f);
    }
    stage_is_plugin_.reserve(stages_.size());
    for (AudioProcessor* stage : stages_) {
        const bool plugin = std::any_of(plugins_.begin(), plugins_.end(),
                                        [stage](const auto& p) { return p.get() == stage; });
        stage_is_plugin_.push_back(plugin ? 1 : 0);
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
        for (std::size_t s = 0; s < stages_.size(); ++s) {
            stages_[s]->process(left, right, n);
            // A plug-in is code we do not control: what it gives back is
            // made finite before the next stage keeps it in its state.
            if (stage_is_plugin_[s]) {
                silence_non_finite(left, n);
                silence_non_finite(right, n);
            }
        }
        // Built-in effects run with bounded settings, yet an input near the
        // top of the float range can still overflow in a gain stage.
        for (std::size_t i = 0; i < n; ++i) {
            frame[2 * i] = std::isfinite(left[i]) ? left[i] : 0.0f;
            frame[2 * i + 1] = std::isfinite(right[i]) ? right[i] : 0.0f;
        }
    }
}

}  // namespace tarvio
