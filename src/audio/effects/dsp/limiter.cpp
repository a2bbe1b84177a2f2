/*
 * Keeps one gain for both channels. Each sample the gain first recovers towards 1, then drops to
 * ceiling / peak if the scaled peak would pass the ceiling. The scaled samples are finally clipped
 * to the ceiling.
 */
#include "audio/effects/dsp/limiter.h"

#include <algorithm>
#include <cmath>

namespace tarvio::dsp {

Limiter::Limiter(int sample_rate) : Effect(sample_rate) {
    update_();
}

void Limiter::update_() {
    const double threshold_db =
        limit(value_of(params_store_[kThreshold]), kMinThresholdDb, kMaxThresholdDb, -1.0);
    // For example, -1 dB gives a ceiling of about 0.891.
    ceiling_ = static_cast<float>(std::pow(10.0, threshold_db / 20.0));
    const double release_ms = limit(value_of(params_store_[kRelease]), 0.0, kMaxReleaseMs, 0.0);
    release_coeff_ = release_ms > 0.0
                         ? static_cast<float>(std::exp(-1000.0 / (release_ms * sample_rate_)))
                         : 0.0f;
}

void Limiter::render_(float* left, float* right, std::size_t frames) noexcept {
    const float ceiling = ceiling_;
    const float rel = release_coeff_;
    float gain = gain_;
    for (std::size_t i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        // The distance from unity shrinks by a factor of rel each sample. With rel 0.999, a gain
        // of 0.5 becomes 0.5005; with rel 0 it snaps straight back to 1.
        gain = 1.0f - rel * (1.0f - gain);
        if (peak * gain > ceiling)
            gain = ceiling / peak;
        // The clip catches float rounding that leaves peak * gain just above the ceiling.
        left[i] = std::clamp(left[i] * gain, -ceiling, ceiling);
        right[i] = std::clamp(right[i] * gain, -ceiling, ceiling);
    }
    gain_ = gain;
}

}  // namespace tarvio::dsp
