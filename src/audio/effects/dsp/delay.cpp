/*
 * Keeps one ring buffer per channel. Each echo is read delay_samples_ behind the write position,
 * and the input plus the fed-back echo is written at that position.
 */
#include "audio/effects/dsp/delay.h"

#include <cmath>

namespace tarvio::dsp {

Delay::Delay(int sample_rate) : Effect(sample_rate), mix_(sample_rate / 100) {
    // The ring has one slot more than the longest delay. A 2 s delay at 48 kHz uses 96001 slots
    // and reads the slot written 96000 samples earlier.
    size_ = static_cast<int>(std::ceil(kMaxSeconds * sample_rate)) + 1;
    update_();
}

void Delay::update_() {
    const double max_delay = size_ - 1;
    const double samples =
        limit(value_of(params_store_[kSeconds]) * sample_rate_, 1.0, max_delay, 1.0);
    // The delay is rounded to whole samples, so 0.3 s at 44.1 kHz is 13230 samples.
    delay_samples_ = static_cast<int>(std::lround(samples));
    feedback_ = static_cast<float>(limit(value_of(params_store_[kFeedback]), -0.99, 0.99, 0.0));
    mix_.set_target(static_cast<float>(limit(value_of(params_store_[kMix]), 0.0, 1.0, 0.0)));
}

void Delay::allocate_() {
    line_[0].assign(size_, 0.0f);
    line_[1].assign(size_, 0.0f);
}

void Delay::render_(float* left, float* right, std::size_t frames) noexcept {
    if (line_[0].empty())
        return;  // not prepared: nothing to run with
    float* line_l = line_[0].data();
    float* line_r = line_[1].data();
    const int size = size_;
    const float fb = feedback_;
    int w = write_;
    // The read position is derived from write_ at each block start. A changed delay therefore
    // jumps at a block boundary rather than gliding.
    int r = w - delay_samples_;
    if (r < 0)
        r += size;
    for (std::size_t i = 0; i < frames; ++i) {
        const float mix = mix_.next();
        const float dry = 1.0f - mix;
        const float echo_l = line_l[r];
        const float echo_r = line_r[r];
        line_l[w] = left[i] + echo_l * fb;
        line_r[w] = right[i] + echo_r * fb;
        left[i] = left[i] * dry + echo_l * mix;
        right[i] = right[i] * dry + echo_r * mix;
        if (++w == size)
            w = 0;
        if (++r == size)
            r = 0;
    }
    write_ = w;
}

}  // namespace tarvio::dsp
