/*
 * For each sample, the louder channel's level above the threshold, times the slope, gives the
 * wanted reduction in dB. A release-time peak hold and an attack-time smoother shape that
 * reduction, which then scales both channels alike. update_() precomputes the threshold in dB and
 * as a linear level, the slope and both coefficients.
 */
#include "audio/effects/dsp/compressor.h"

#include <algorithm>
#include <cmath>

namespace tarvio::dsp {
namespace {

constexpr float kDbPerOctave = 6.0205999f;  // 20 * log10(2)

// One-pole coefficient for a time constant in milliseconds; 0 for instant.
float time_coefficient(double ms, int sample_rate) {
    // A time of 0 gives coefficient 0, so the filter follows its input at once. For example, 5 ms
    // at 48 kHz gives exp(-1000 / 240000), about 0.99584.
    if (!(ms > 0.0))
        return 0.0f;
    return static_cast<float>(std::exp(-1000.0 / (ms * sample_rate)));
}

}  // namespace

Compressor::Compressor(int sample_rate) : Effect(sample_rate) {
    update_();
}

void Compressor::update_() {
    threshold_db_ = static_cast<float>(
        limit(value_of(params_store_[kThreshold]), kMinThresholdDb, kMaxThresholdDb, -20.0));
    threshold_linear_ = std::pow(10.0f, threshold_db_ / 20.0f);
    const double ratio = limit(value_of(params_store_[kRatio]), 1.0, kMaxRatio, 1.0);
    // Ratio 4 gives a slope of 0.75: 8 dB above the threshold becomes 6 dB of reduction, leaving 2
    // dB.
    slope_ = static_cast<float>(1.0 - 1.0 / ratio);
    attack_coeff_ = time_coefficient(
        limit(value_of(params_store_[kAttack]), 0.0, kMaxAttackMs, 0.0), sample_rate_);
    release_coeff_ = time_coefficient(
        limit(value_of(params_store_[kRelease]), 0.0, kMaxReleaseMs, 0.0), sample_rate_);
}

void Compressor::render_(float* left, float* right, std::size_t frames) noexcept {
    const float threshold_db = threshold_db_;
    const float threshold_linear = threshold_linear_;
    const float slope = slope_;
    const float att = attack_coeff_;
    const float rel = release_coeff_;
    float held = peak_reduction_db_;
    float smooth = reduction_db_;
    for (std::size_t i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        float wanted = 0.0f;
        if (peak > threshold_linear)
            wanted = (kDbPerOctave * std::log2(peak) - threshold_db) * slope;
        // The held reduction rises at once with the input but falls only as fast as the release
        // filter allows.
        held = std::max(wanted, rel * held + (1.0f - rel) * wanted);
        smooth = att * smooth + (1.0f - att) * held;
        // Below a millionth of a dB the samples are left untouched, which skips the exp2.
        if (smooth > 1e-6f) {
            const float gain = std::exp2(-smooth / kDbPerOctave);
            left[i] *= gain;
            right[i] *= gain;
        }
    }
    peak_reduction_db_ = held;
    reduction_db_ = smooth;
}

}  // namespace tarvio::dsp
