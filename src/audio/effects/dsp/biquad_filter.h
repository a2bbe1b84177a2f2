// BiquadFilter: one equaliser band, a second-order low-shelf, peaking or
// high-shelf filter in the usual audio-cookbook form, run in double
// precision on both channels. The corner frequency and Q are fixed at
// construction; the band's `gain_db` is its one parameter. Whatever is
// stored, the band runs with its gain held to +-24 dB (twice the
// equaliser's control range) and its corner between 10 Hz and just below
// half the sample rate.
//
// Threads: see Effect.
#pragma once

#include <array>

#include "audio/effects/dsp/effect.h"

namespace tarvio::dsp {

class BiquadFilter final : public Effect {
  public:
    enum class Kind { low_shelf, peaking, high_shelf };

    static constexpr double kMaxGainDb = 24.0;
    static constexpr double kMinFrequencyHz = 10.0;

    BiquadFilter(int sample_rate, Kind kind, double cutoff_frequency_hz, double q);

    double cutoff_frequency_hz() const { return cutoff_frequency_hz_; }
    double q() const { return q_; }

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;

  private:
    const Kind kind_;
    const double cutoff_frequency_hz_;
    const double q_;
    std::array<Param, 1> params_store_{{{"gain_db", 0.0}}};

    // Normalised coefficients (a0 = 1) and the transposed direct form II
    // state of each channel.
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double z1_[2] = {0.0, 0.0};
    double z2_[2] = {0.0, 0.0};
};

}  // namespace tarvio::dsp
