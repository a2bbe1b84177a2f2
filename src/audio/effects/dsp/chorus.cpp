/*
 * Runs each channel through its own ring buffer, read at a fractional delay that a sine oscillator
 * swings around the centre delay. Left reads the oscillator's sine and right its cosine. update_()
 * turns the parameters into delays in samples, feedback and a per-sample rotation step.
 * allocate_() sizes the lines once, and render_() does nothing until they exist.
 */
#include "audio/effects/dsp/chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvio::dsp {

// mix_ glides over sample_rate / 100 samples, which is 10 ms (480 samples at 48 kHz).
Chorus::Chorus(int sample_rate) : Effect(sample_rate), mix_(sample_rate / 100) {
    // Two spare samples for the interpolation beyond the longest delay.
    size_ = static_cast<int>(std::ceil(kMaxSeconds * sample_rate)) + 2;
    update_();
}

void Chorus::update_() {
    const double fs = sample_rate_;
    const double half_max_ms = kMaxSeconds * 1000.0 / 2.0;
    const double centre_ms = limit(value_of(params_store_[kCentre]), 0.0, half_max_ms, 7.0);
    const double depth = limit(value_of(params_store_[kDepth]), 0.0, 1.0, 0.0);
    centre_samples_ = centre_ms * fs / 1000.0;
    swing_samples_ = centre_samples_ * depth;
    feedback_ = static_cast<float>(limit(value_of(params_store_[kFeedback]), -0.99, 0.99, 0.0));
    const double rate = limit(value_of(params_store_[kRate]), 0.0, kMaxRateHz, 0.0);
    // Rotating the (sin, cos) pair by this angle each sample advances the oscillator without
    // calling sin per sample. The fmod keeps the step under one cycle. At 1 Hz and 48 kHz the step
    // is about 0.000131 rad.
    const double step = 2.0 * std::numbers::pi * std::fmod(rate / fs, 1.0);
    step_sin_ = std::sin(step);
    step_cos_ = std::cos(step);
    mix_.set_target(static_cast<float>(limit(value_of(params_store_[kMix]), 0.0, 1.0, 0.0)));
}

void Chorus::allocate_() {
    line_[0].assign(size_, 0.0f);
    line_[1].assign(size_, 0.0f);
}

void Chorus::render_(float* left, float* right, std::size_t frames) noexcept {
    if (line_[0].empty())
        return;  // not prepared: nothing to run with
    float* lines[2] = {line_[0].data(), line_[1].data()};
    const int size = size_;
    const double min_delay = 1.0;
    // Delays are held between 1 and size - 2 samples. With a 1 s centre and depth 1 the swing
    // reaches 2 s, which is 96000 samples at 48 kHz. That is exactly max_delay for a line of
    // 96002.
    const double max_delay = size - 2;
    const float fb = feedback_;
    double s = lfo_sin_;
    double c = lfo_cos_;
    int w = write_;
    for (std::size_t i = 0; i < frames; ++i) {
        const double mod[2] = {s, c};
        float* io[2] = {&left[i], &right[i]};
        const float mix = mix_.next();
        for (int ch = 0; ch < 2; ++ch) {
            const double delay =
                std::clamp(centre_samples_ + swing_samples_ * mod[ch], min_delay, max_delay);
            // Example: w = 3 and a delay of 10.25 on a line of 100 give pos 92.75. The read is
            // then 0.75 of the way from index 92 to index 93.
            double pos = w - delay;
            if (pos < 0.0)
                pos += size;
            int i0 = static_cast<int>(pos);
            const float frac = static_cast<float>(pos - i0);
            int i1 = i0 + 1;
            if (i1 == size)
                i1 = 0;
            const float* line = lines[ch];
            const float delayed = line[i0] + (line[i1] - line[i0]) * frac;
            const float x = *io[ch];
            // The line stores the input plus the fed-back delayed sample, so each pass returns
            // scaled by the feedback once more.
            lines[ch][w] = x + delayed * fb;
            *io[ch] = x * (1.0f - mix) + delayed * mix;
        }
        if (++w == size)
            w = 0;
        const double ns = s * step_cos_ + c * step_sin_;
        c = c * step_cos_ - s * step_sin_;
        s = ns;
        if (++since_normalised_ == kNormaliseEvery) {
            // Keep the oscillator on the unit circle despite rounding (at
            // fixed sample counts, so the result does not depend on how the
            // audio is cut into blocks).
            const double norm = 1.0 / std::sqrt(s * s + c * c);
            s *= norm;
            c *= norm;
            since_normalised_ = 0;
        }
    }
    lfo_sin_ = s;
    lfo_cos_ = c;
    write_ = w;
}

}  // namespace tarvio::dsp
