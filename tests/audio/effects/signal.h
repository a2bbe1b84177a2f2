// Test signals and measurements for the effects: a stereo buffer, running
// it through a chain block by block, and level and response readings.
#pragma once

#include <cstddef>
#include <vector>

#include "audio/effects/effect_chain.h"

namespace tarvio::test {

constexpr int kRate = 48000;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
    std::size_t size() const { return left.size(); }
};

/// The same samples on both channels.
Stereo both(const std::vector<float>& samples);
/// A sine of `amplitude` (peak) at `hz`.
std::vector<float> sine(double hz, double amplitude, std::size_t frames, int rate = kRate);
/// A unit impulse at `at` in `frames` zeros.
std::vector<float> impulse(std::size_t frames, std::size_t at = 0);
/// Uniform noise in [-amplitude, amplitude], repeatable for a seed.
std::vector<float> noise(std::size_t frames, double amplitude, unsigned seed);

/// Runs `in` through the chain in interleaved blocks of `block` frames.
Stereo run(EffectChain& chain, const Stereo& in, std::size_t block = 2048);

/// Largest |sample| in [from, to) as dB (of full scale 1.0).
double peak_db(const std::vector<float>& x, std::size_t from, std::size_t to);
/// Sum of squares in [from, to).
double energy(const std::vector<float>& x, std::size_t from, std::size_t to);
/// Gain in dB of an impulse response at `hz` (its discrete-time Fourier transform).
double response_db(const std::vector<float>& ir, double hz, int rate = kRate);
double to_db(double linear);

}  // namespace tarvio::test
