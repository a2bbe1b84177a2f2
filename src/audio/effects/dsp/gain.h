// Gain: a plain gain stage of `gain_db` decibels. A change glides over a
// few milliseconds so moving the control does not click. Whatever is
// stored, it runs with the gain held to -96..+48 dB: twice the control's
// reach upwards, and down to the floor of 16-bit audio.
//
// Threads: see Effect.
#pragma once

#include <array>

#include "audio/effects/dsp/effect.h"
#include "audio/effects/dsp/linear_smoother.h"

namespace tarvio::dsp {

class Gain final : public Effect {
  public:
    static constexpr double kMinGainDb = -96.0;
    static constexpr double kMaxGainDb = 48.0;

    explicit Gain(int sample_rate);

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;

  private:
    std::array<Param, 1> params_store_{{{"gain_db", 0.0}}};
    LinearSmoother factor_;
};

}  // namespace tarvio::dsp
