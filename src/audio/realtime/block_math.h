// Arithmetic on interleaved stereo blocks for the render path. Loops work
// in groups of 16 samples through a small local array, so the compiler sees
// that loads come before stores and turns them into vector instructions at
// the project's optimisation level; a short scalar tail handles the rest.
// The loops live in block_math.cpp, built twice on x86-64: for the portable
// baseline (128-bit vectors) and for AVX2 (256-bit vectors), the loader
// picking the version the processor runs. Neither version uses fused
// multiply-add, so both give the same samples, bit for bit. Nothing
// allocates.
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
void copy_scaled_stereo(float* dst, const float* src, std::size_t frames, float left_gain,
                        float right_gain) noexcept;

/// Left samples x left_gain, right samples x right_gain, in place.
inline void scale_stereo(float* block, std::size_t frames, float left_gain,
                         float right_gain) noexcept {
    copy_scaled_stereo(block, block, frames, left_gain, right_gain);
}

/// Every sample x gain, in place.
void scale(float* samples, std::size_t count, float gain) noexcept;

/// dst += src, sample by sample.
void add_into(float* dst, const float* src, std::size_t count) noexcept;

/// What add_scaled_stereo measured of the scaled samples.
struct ScaledLevels {
    double sum_of_squares = 0.0;
    float peak = 0.0f;
};

/// Samples a loop reads next, after the ones it is given: while it works
/// through the last lines of its own source it asks memory for the first
/// lines of these, so that the next call does not start on a cold miss.
/// Only ever read ahead of time; an empty one (the default) asks for
/// nothing beyond the source.
struct Upcoming {
    const float* samples = nullptr;
    std::size_t count = 0;  // samples, not frames
};

/// mix += src with left samples x left_gain and right samples x right_gain;
/// returns the sum of the squares and the peak of the scaled samples (what
/// meters of the scaled block would read), in the same pass. A scaled
/// sample that is NaN or infinite counts as 0, so one bad source never
/// reaches the mix. `next` changes nothing in the result, only how soon
/// those samples arrive from memory.
ScaledLevels add_scaled_stereo(float* mix, const float* src, std::size_t frames, float left_gain,
                               float right_gain, Upcoming next = {}) noexcept;

/// Replaces every NaN and infinity by 0, in place. `x - x` is 0 for a
/// finite sample and NaN otherwise, a test the compiler vectorises (unlike
/// std::isfinite).
void zero_non_finite(float* samples, std::size_t count) noexcept;

/// The largest absolute sample value; 0 for an empty block. Not-a-number
/// samples are skipped.
float peak(const float* samples, std::size_t count) noexcept;

/// The sum of the squares of the samples (eight running sums, so that the
/// additions do not wait for each other).
double sum_of_squares(const float* samples, std::size_t count) noexcept;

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
void soft_clip(float* samples, std::size_t count) noexcept;

}  // namespace tarvio::block_math
