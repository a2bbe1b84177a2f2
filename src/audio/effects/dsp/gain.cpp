/*
 * Scales both channels by a smoothed linear factor derived from gain_db.
 */
#include "audio/effects/dsp/gain.h"

#include <algorithm>
#include <cmath>

namespace tarvio::dsp {

Gain::Gain(int sample_rate) : Effect(sample_rate), factor_(sample_rate / 100) {
    update_();
}

void Gain::update_() {
    const double db = limit(value_of(params_store_[0]), kMinGainDb, kMaxGainDb, 0.0);
    // For example, -6 dB gives a factor of about 0.501.
    factor_.set_target(static_cast<float>(std::pow(10.0, db / 20.0)));
}

void Gain::render_(float* left, float* right, std::size_t frames) noexcept {
    std::size_t i = 0;
    // The factor is fetched per sample only while the ramp runs. Once it ends, one next() gives
    // the settled factor for the rest of the block.
    for (; i < frames && factor_.ramping(); ++i) {
        const float g = factor_.next();
        left[i] *= g;
        right[i] *= g;
    }
    if (i == frames)
        return;
    const float g = factor_.next();
    for (; i < frames; ++i) {
        left[i] *= g;
        right[i] *= g;
    }
}

}  // namespace tarvio::dsp
