/*
 * Builds test signals as separate left and right vectors. run drives an EffectChain by packing
 * each block into one interleaved buffer that process changes in place, then unpacking the result.
 * peak_db and response_db both report through to_db, so a silent result gets a floor instead of
 * minus infinity.
 */
#include "audio/effects/signal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace tarvio::test {

Stereo both(const std::vector<float>& samples) {
    return Stereo{samples, samples};
}

std::vector<float> sine(double hz, double amplitude, std::size_t frames, int rate) {
    std::vector<float> x(frames);
    for (std::size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

// at() throws std::out_of_range when at >= frames rather than writing past the end.
std::vector<float> impulse(std::size_t frames, std::size_t at) {
    std::vector<float> x(frames, 0.0f);
    x.at(at) = 1.0f;
    return x;
}

// A fresh generator is made per call, so equal seeds give equal vectors.
std::vector<float> noise(std::size_t frames, double amplitude, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(static_cast<float>(-amplitude),
                                               static_cast<float>(amplitude));
    std::vector<float> x(frames);
    for (auto& v : x)
        v = dist(gen);
    return x;
}

// The last block may be short: 30000 frames in blocks of 512 end with one of 304, and only its
// first 2 * n floats are filled and read back. in.right must be at least as long as in.left.
Stereo run(EffectChain& chain, const Stereo& in, std::size_t block) {
    Stereo out{std::vector<float>(in.size()), std::vector<float>(in.size())};
    std::vector<float> buffer(2 * block);
    for (std::size_t start = 0; start < in.size(); start += block) {
        const std::size_t n = std::min(block, in.size() - start);
        for (std::size_t i = 0; i < n; ++i) {
            buffer[2 * i] = in.left[start + i];
            buffer[2 * i + 1] = in.right[start + i];
        }
        chain.process(buffer.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            out.left[start + i] = buffer[2 * i];
            out.right[start + i] = buffer[2 * i + 1];
        }
    }
    return out;
}

// The 1e-30 floor turns silence into -600 dB.
double to_db(double linear) {
    return 20.0 * std::log10(std::max(linear, 1e-30));
}

double peak_db(const std::vector<float>& x, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return to_db(peak);
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

// w is in radians per sample, about 0.1309 for 1 kHz at 48 kHz. A unit impulse at index 0 sums to
// 1 at every frequency, which reads as 0 dB.
double response_db(const std::vector<float>& ir, double hz, int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < ir.size(); ++n)
        sum += static_cast<double>(ir[n]) * std::polar(1.0, -w * n);
    return to_db(std::abs(sum));
}

}  // namespace tarvio::test
