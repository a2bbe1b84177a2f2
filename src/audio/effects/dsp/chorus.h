// Chorus: each channel through a delay line whose time swings around
// `centre_delay_ms` at `rate_hz` (left and right a quarter cycle apart).
// `depth` is the swing as a share of the centre delay (0: a constant delay;
// 1: from zero to twice the centre), `feedback` returns the delayed signal
// into the line, `mix` fades from the dry input (0, unchanged) to the
// delayed signal alone (1). Whatever is stored, the effect runs with the
// rate held to 0..20 Hz (a sweep, not an audible tone), depth and mix to
// 0..1, the centre delay to 0..1 s and the feedback to -0.99..0.99.
//
// Threads: see Effect.
#pragma once

#include <array>
#include <vector>

#include "audio/effects/dsp/effect.h"
#include "audio/effects/dsp/linear_smoother.h"

namespace tarvio::dsp {

class Chorus final : public Effect {
  public:
    static constexpr double kMaxSeconds = 2.0;
    static constexpr double kMaxRateHz = 20.0;

    explicit Chorus(int sample_rate);

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;
    void allocate_() override;

  private:
    enum { kRate, kDepth, kCentre, kFeedback, kMix };
    std::array<Param, 5> params_store_{{
        {"rate_hz", 1.0},
        {"depth", 0.25},
        {"centre_delay_ms", 7.0},
        {"feedback", 0.0},
        {"mix", 0.5},
    }};

    std::vector<float> line_[2];
    int size_ = 0;
    int write_ = 0;

    // Running values: centre delay and swing in samples, feedback, and the
    // low-frequency oscillator as a rotating unit vector (sin, cos).
    double centre_samples_ = 0.0;
    double swing_samples_ = 0.0;
    float feedback_ = 0.0f;
    double lfo_sin_ = 0.0;
    double lfo_cos_ = 1.0;
    double step_sin_ = 0.0;
    double step_cos_ = 1.0;
    static constexpr int kNormaliseEvery = 1024;
    int since_normalised_ = 0;
    LinearSmoother mix_;
};

}  // namespace tarvio::dsp
