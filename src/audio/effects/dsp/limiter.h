// Limiter: a stereo-linked peak limiter with instant attack and no added
// latency. The gain drops at once to whatever keeps the loudest channel at
// `threshold_db`, then recovers towards unity with the release time; a
// final clip catches rounding, so no output sample ever exceeds the
// threshold, whatever the input. Whatever is stored, it runs with the
// threshold held to -96..+24 dB and the release to 0..5 s.
//
// Threads: see Effect.
#pragma once

#include <array>

#include "audio/effects/dsp/effect.h"

namespace tarvio::dsp {

class Limiter final : public Effect {
  public:
    static constexpr double kMinThresholdDb = -96.0;
    static constexpr double kMaxThresholdDb = 24.0;
    static constexpr double kMaxReleaseMs = 5000.0;

    explicit Limiter(int sample_rate);

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;

  private:
    enum { kThreshold, kRelease };
    std::array<Param, 2> params_store_{{
        {"threshold_db", -1.0},
        {"release_ms", 50.0},
    }};

    float ceiling_ = 0.891f;      // threshold as a linear level
    float release_coeff_ = 0.0f;  // per-sample decay of the gain's distance from unity
    float gain_ = 1.0f;           // current gain
};

}  // namespace tarvio::dsp
