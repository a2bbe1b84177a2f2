/*
 * Turns the band's corner, Q and gain into five biquad coefficients in update_(), and render_()
 * filters both channels with them. Two state values per channel carry over between blocks, so the
 * split into blocks does not change the output. The constructor computes the coefficients once so
 * the band works before its first block. After a gain change, the Effect base calls update_()
 * again at the start of the next block.
 */
#include "audio/effects/dsp/biquad_filter.h"

#include <cmath>
#include <numbers>

namespace tarvio::dsp {

BiquadFilter::BiquadFilter(int sample_rate, Kind kind, double cutoff_frequency_hz, double q)
    : Effect(sample_rate), kind_(kind), cutoff_frequency_hz_(cutoff_frequency_hz), q_(q) {
    update_();
}

void BiquadFilter::update_() {
    const double fs = sample_rate_;
    // The 0.49 * fs ceiling keeps w0 below pi, so sin(w0) and alpha stay positive. At 48 kHz, for
    // example, the corner stops at 23520 Hz.
    const double f0 = limit(cutoff_frequency_hz_, kMinFrequencyHz, 0.49 * fs, 1000.0);
    const double q = limit(q_, 0.01, 100.0, 0.707);
    const double gain_db = limit(value_of(params_store_[0]), -kMaxGainDb, kMaxGainDb, 0.0);

    // A is the square root of the linear gain (dB / 40), so +12 dB gives A of about 1.995. At 0
    // dB, A is 1, every b equals its a, and each kind passes the signal unchanged.
    const double A = std::pow(10.0, gain_db / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / fs;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double two_sqrt_a_alpha = 2.0 * std::sqrt(A) * alpha;

    double b0, b1, b2, a0, a1, a2;
    switch (kind_) {
        case Kind::low_shelf:
            b0 = A * ((A + 1) - (A - 1) * cw + two_sqrt_a_alpha);
            b1 = 2 * A * ((A - 1) - (A + 1) * cw);
            b2 = A * ((A + 1) - (A - 1) * cw - two_sqrt_a_alpha);
            a0 = (A + 1) + (A - 1) * cw + two_sqrt_a_alpha;
            a1 = -2 * ((A - 1) + (A + 1) * cw);
            a2 = (A + 1) + (A - 1) * cw - two_sqrt_a_alpha;
            break;
        case Kind::high_shelf:
            b0 = A * ((A + 1) + (A - 1) * cw + two_sqrt_a_alpha);
            b1 = -2 * A * ((A - 1) + (A + 1) * cw);
            b2 = A * ((A + 1) + (A - 1) * cw - two_sqrt_a_alpha);
            a0 = (A + 1) - (A - 1) * cw + two_sqrt_a_alpha;
            a1 = 2 * ((A - 1) - (A + 1) * cw);
            a2 = (A + 1) - (A - 1) * cw - two_sqrt_a_alpha;
            break;
        case Kind::peaking:
        default:
            b0 = 1 + alpha * A;
            b1 = -2 * cw;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * cw;
            a2 = 1 - alpha / A;
            break;
    }
    // Dividing by a0 makes a0 equal to 1, so render_() needs no division per sample.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

// Each output is b0 * x plus the first state. The two states then collect the remaining
// feed-forward and feedback terms for the following sample. The work runs on local copies that are
// stored back after the loop.
void BiquadFilter::render_(float* left, float* right, std::size_t frames) noexcept {
    const double b0 = b0_, b1 = b1_, b2 = b2_, a1 = a1_, a2 = a2_;
    double l1 = z1_[0], l2 = z2_[0], r1 = z1_[1], r2 = z2_[1];
    for (std::size_t i = 0; i < frames; ++i) {
        const double xl = left[i];
        const double xr = right[i];
        const double yl = b0 * xl + l1;
        const double yr = b0 * xr + r1;
        l1 = b1 * xl - a1 * yl + l2;
        r1 = b1 * xr - a1 * yr + r2;
        l2 = b2 * xl - a2 * yl;
        r2 = b2 * xr - a2 * yr;
        left[i] = static_cast<float>(yl);
        right[i] = static_cast<float>(yr);
    }
    z1_[0] = l1;
    z2_[0] = l2;
    z1_[1] = r1;
    z2_[1] = r2;
}

}  // namespace tarvio::dsp
