// Delay: a stereo echo. Each channel's input returns after `delay_seconds`
// (rounded to the nearest sample, at most 2 s), each repeat `feedback`
// times the one before; `mix` fades from the dry input (0) to the echoes
// alone (1): the dry signal is scaled by 1 - mix, the echoes by mix.
// Whatever is stored, the effect runs with the delay held to 1 sample..2 s,
// the feedback to -0.99..0.99 (so the echoes always die away) and the mix
// to 0..1.
//
// Threads: see Effect.
#pragma once

#include <array>
#include <vector>

#include "audio/effects/dsp/effect.h"
#include "audio/effects/dsp/linear_smoother.h"

namespace tarvio::dsp {

class Delay final : public Effect {
  public:
    static constexpr double kMaxSeconds = 2.0;

    explicit Delay(int sample_rate);

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;
    void allocate_() override;

  private:
    enum { kSeconds, kFeedback, kMix };
    std::array<Param, 3> params_store_{{
        {"delay_seconds", 0.3},
        {"feedback", 0.3},
        {"mix", 0.3},
    }};

    std::vector<float> line_[2];  // ring buffers, one per channel
    int size_ = 0;                // ring length: the longest delay plus one
    int write_ = 0;               // next write position
    int delay_samples_ = 1;
    float feedback_ = 0.3f;
    LinearSmoother mix_;
};

}  // namespace tarvio::dsp
