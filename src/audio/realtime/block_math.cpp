#include "audio/realtime/block_math.h"

#include <algorithm>
#include <cstring>

// One version per instruction set, chosen once when the program loads (an
// indirect function of the dynamic loader): AVX2's 256-bit vectors where
// the processor has them, the baseline's 128-bit ones elsewhere. Only
// "avx2": adding fused multiply-add would change rounding, and with it the
// samples.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define TARVIO_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TARVIO_WIDE_VECTORS
#endif

namespace tarvio::block_math {
namespace {

// Eight floats as one value (GCC's vector extension): one 256-bit register
// in the AVX2 version, two 128-bit ones in the baseline version.
typedef float Lanes8 __attribute__((vector_size(32)));

// How far ahead of the loop the source is fetched: 32 cache lines. With
// 128 decks the mixing loop waits on memory; 16 lines ahead left it about
// a third slower than a plain read of the same samples, 32 about a fifth
// (64 no better).
constexpr std::size_t kPrefetchAhead = 512;

}  // namespace

TARVIO_WIDE_VECTORS
void copy_scaled_stereo(float* dst, const float* src, std::size_t frames, float left_gain,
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

TARVIO_WIDE_VECTORS
void scale(float* samples, std::size_t count, float gain) noexcept {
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

TARVIO_WIDE_VECTORS
void add_into(float* dst, const float* src, std::size_t count) noexcept {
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

TARVIO_WIDE_VECTORS
ScaledLevels add_scaled_stereo(float* mix, const float* src, std::size_t frames, float left_gain,
                               float right_gain, Upcoming next) noexcept {
    // Two groups of eight lanes per step of 16 samples; each lane keeps its
    // own running sums, in registers, in the order of the scalar form. The
    // source is read from main memory (every deck plays its own file), so
    // the next lines are asked for ahead of use: the source's own, then
    // those of the samples read next, never past either.
    const std::size_t samples = frames * 2;
    const Lanes8 gains = {left_gain, right_gain, left_gain, right_gain,
                          left_gain, right_gain, left_gain, right_gain};
    const Lanes8 zero = {};
    Lanes8 energy_low = {}, energy_high = {}, peaks_low = {}, peaks_high = {};
    std::size_t i = 0;
    for (; i + kLanes <= samples; i += kLanes) {
        const std::size_t ahead = i + kPrefetchAhead;
        const float* line = ahead < samples                ? src + ahead
                            : ahead - samples < next.count ? next.samples + (ahead - samples)
                                                           : src + samples - 1;
        __builtin_prefetch(line);
        Lanes8 low, high, mix_low, mix_high;
        std::memcpy(&low, src + i, sizeof low);
        std::memcpy(&high, src + i + 8, sizeof high);
        std::memcpy(&mix_low, mix + i, sizeof mix_low);
        std::memcpy(&mix_high, mix + i + 8, sizeof mix_high);
        low *= gains;
        high *= gains;
        low = (low - low == zero) ? low : zero;
        high = (high - high == zero) ? high : zero;
        energy_low += low * low;
        energy_high += high * high;
        const Lanes8 magnitude_low = low < zero ? -low : low;
        const Lanes8 magnitude_high = high < zero ? -high : high;
        peaks_low = magnitude_low > peaks_low ? magnitude_low : peaks_low;
        peaks_high = magnitude_high > peaks_high ? magnitude_high : peaks_high;
        mix_low += low;
        mix_high += high;
        std::memcpy(mix + i, &mix_low, sizeof mix_low);
        std::memcpy(mix + i + 8, &mix_high, sizeof mix_high);
    }
    ScaledLevels levels;
    for (std::size_t k = 0; k < kLanes; ++k) {
        const float energy = k < 8 ? energy_low[k] : energy_high[k - 8];
        const float peak = k < 8 ? peaks_low[k] : peaks_high[k - 8];
        levels.sum_of_squares += energy;
        levels.peak = peak > levels.peak ? peak : levels.peak;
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

TARVIO_WIDE_VECTORS
void zero_non_finite(float* samples, std::size_t count) noexcept {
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

TARVIO_WIDE_VECTORS
float peak(const float* samples, std::size_t count) noexcept {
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

TARVIO_WIDE_VECTORS
double sum_of_squares(const float* samples, std::size_t count) noexcept {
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

TARVIO_WIDE_VECTORS
void soft_clip(float* samples, std::size_t count) noexcept {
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
