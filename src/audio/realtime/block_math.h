// Arithmetic on interleaved stereo blocks for the render path. Loops work
// in groups of 16 samples through a small local array, so the compiler sees
// that loads come before stores and turns them into vector instructions at
// the project's optimisation level; a short scalar tail handles the rest.
// Nothing allocates.
//
// Threads: pure functions, any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tarvio::block_math {

inline constexpr std::size_t kLanes = 16;

/// Silence: `frames` stereo frames of zeros.
inline void silence(float* block, std::size_t frames) noexcept {
    std::memset(block, 0, frames * 2 * sizeof(float));
}

/// dst = src with left samples x left_gain and right samples x right_gain.
/// dst and src may be the same block.
inline void copy_scaled_stereo(float* dst, const float* src, std::size_t frames, float left_gain,
                               float right_gain) noexcept {
    const std::size_t samples = frames * 2;
    float gains[kLanes];
    for (std::size_t k = 0; k < kLanes; k += 2) {
        gains[k] = left_gain;
        gains[k + 1] = right_gain;
    }
    std::size_t i = 0;
    for (; i + kLanes <= samples; i += kLanes) {
        float lanes[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k)
            lanes[k] = src[i + k] * gains[k];
        for (std::size_t k = 0; k < kLanes; ++k)
            dst[i + k] = lanes[k];
    }
    for (; i < samples; ++i)
        dst[i] = src[i] * ((i % 2 == 0) ? left_gain : right_gain);
}

/// Left samples x left_gain, right samples x right_gain, in place.
inline void scale_stereo(float* block, std::size_t frames, float left_gain,
                         float right_gain) noexcept {
    copy_scaled_stereo(block, block, frames, left_gain, right_gain);
}

/// Every sample x gain, in place.
inline void scale(float* samples, std::size_t count, float gain) noexcept {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        float lanes[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k)
            lanes[k] = samples[i + k] * gain;
        for (std::size_t k = 0; k < kLanes; ++k)
            samples[i + k] = lanes[k];
    }
    for (; i < count; ++i)
        samples[i] *= gain;
}

/// dst += src, sample by sample.
inline void add_into(float* dst, const float* src, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        float lanes[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k)
            lanes[k] = dst[i + k] + src[i + k];
        for (std::size_t k = 0; k < kLanes; ++k)
            dst[i + k] = lanes[k];
    }
    for (; i < count; ++i)
        dst[i] += src[i];
}

/// What add_scaled_stereo measured of the scaled samples.
struct ScaledLevels {
    double sum_of_squares = 0.0;
    float peak = 0.0f;
};

/// mix += src with left samples x left_gain and right samples x right_gain;
/// returns the sum of the squares and the peak of the scaled samples (what
/// meters of the scaled block would read), in the same pass. A scaled
/// sample that is NaN or infinite counts as 0, so one bad source never
/// reaches the mix.
inline ScaledLevels add_scaled_stereo(float* mix, const float* src, std::size_t frames,
                                      float left_gain, float right_gain) noexcept {
    const std::size_t samples = frames * 2;
    float gains[kLanes];
    for (std::size_t k = 0; k < kLanes; k += 2) {
        gains[k] = left_gain;
        gains[k + 1] = right_gain;
    }
    float energy[kLanes] = {};
    float peaks[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= samples; i += kLanes) {
        float lanes[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k) {
            const float product = src[i + k] * gains[k];
            const float scaled = (product - product == 0.0f) ? product : 0.0f;
            const float magnitude = scaled < 0.0f ? -scaled : scaled;
            energy[k] += scaled * scaled;
            peaks[k] = magnitude > peaks[k] ? magnitude : peaks[k];
            lanes[k] = mix[i + k] + scaled;
        }
        for (std::size_t k = 0; k < kLanes; ++k)
            mix[i + k] = lanes[k];
    }
    ScaledLevels levels;
    for (std::size_t k = 0; k < kLanes; ++k) {
        levels.sum_of_squares += energy[k];
        levels.peak = peaks[k] > levels.peak ? peaks[k] : levels.peak;
    }
    for (; i < samples; ++i) {
        const float product = src[i] * ((i % 2 == 0) ? left_gain : right_gain);
        const float scaled = (product - product == 0.0f) ? product : 0.0f;
        const float magnitude = scaled < 0.0f ? -scaled : scaled;
        levels.sum_of_squares += static_cast<double>(scaled) * scaled;
        levels.peak = magnitude > levels.peak ? magnitude : levels.peak;
        mix[i] += scaled;
    }
    return levels;
}

/// Replaces every NaN and infinity by 0, in place. `x - x` is 0 for a
/// finite sample and NaN otherwise, a test the compiler vectorises (unlike
/// std::isfinite).
inline void zero_non_finite(float* samples, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        float lanes[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k) {
            const float x = samples[i + k];
            lanes[k] = (x - x == 0.0f) ? x : 0.0f;
        }
        for (std::size_t k = 0; k < kLanes; ++k)
            samples[i + k] = lanes[k];
    }
    for (; i < count; ++i) {
        const float x = samples[i];
        samples[i] = (x - x == 0.0f) ? x : 0.0f;
    }
}

/// The largest absolute sample value; 0 for an empty block. Not-a-number
/// samples are skipped.
inline float peak(const float* samples, std::size_t count) noexcept {
    float peaks[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) {
            const float magnitude = samples[i + k] < 0.0f ? -samples[i + k] : samples[i + k];
            peaks[k] = magnitude > peaks[k] ? magnitude : peaks[k];
        }
    }
    float result = 0.0f;
    for (std::size_t k = 0; k < kLanes; ++k)
        result = peaks[k] > result ? peaks[k] : result;
    for (; i < count; ++i) {
        const float magnitude = samples[i] < 0.0f ? -samples[i] : samples[i];
        result = magnitude > result ? magnitude : result;
    }
    return result;
}

/// The sum of the squares of the samples (eight running sums, so that the
/// additions do not wait for each other).
inline double sum_of_squares(const float* samples, std::size_t count) noexcept {
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        s0 += samples[i] * samples[i];
        s1 += samples[i + 1] * samples[i + 1];
        s2 += samples[i + 2] * samples[i + 2];
        s3 += samples[i + 3] * samples[i + 3];
        s4 += samples[i + 4] * samples[i + 4];
        s5 += samples[i + 5] * samples[i + 5];
        s6 += samples[i + 6] * samples[i + 6];
        s7 += samples[i + 7] * samples[i + 7];
    }
    double sum = static_cast<double>(s0) + s1 + s2 + s3 + s4 + s5 + s6 + s7;
    for (; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return sum;
}

/// tanh(x) as a rational function (odd polynomial of degree 13 over an even
/// one of degree 6), exact to within 4.1e-7 of the true value for every
/// finite float (checked over all of them); beyond +-7.905 the result is
/// +-1 to float precision anyway. Tiny inputs are returned unchanged (their
/// tanh is themselves), NaN gives 0. No branches: the compiler vectorises
/// a loop of these.
inline float tanh_approx(float x) noexcept {
    constexpr float kLimit = 7.90531110763549805f;
    const float clamped = std::min(kLimit, std::max(-kLimit, x));
    const float x2 = clamped * clamped;
    float p = -2.76076847742355e-16f;
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * clamped;
    float q = 1.19825839466702e-06f;
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    const float y = p / q;
    const float tiny = (x < 0.0004f && x > -0.0004f) ? x : y;
    return x == x ? tiny : 0.0f;
}

/// The master soft clip: every sample through tanh_approx, in place.
inline void soft_clip(float* samples, std::size_t count) noexcept {
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        float lanes[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k)
            lanes[k] = tanh_approx(samples[i + k]);
        for (std::size_t k = 0; k < kLanes; ++k)
            samples[i + k] = lanes[k];
    }
    for (; i < count; ++i)
        samples[i] = tanh_approx(samples[i]);
}

}  // namespace tarvio::block_math
