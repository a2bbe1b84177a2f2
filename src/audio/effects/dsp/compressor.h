// Compressor: a feed-forward, stereo-linked, hard-knee peak compressor.
// Above `threshold_db` the level rises only 1/`ratio` dB per input dB.
// The gain reduction follows a peak detector that lets go with the release
// time, smoothed with the attack time (so a steady tone settles on the
// static curve and a level step reaches 63 % of its reduction after about
// `attack_ms`, and recovers 63 % after about `release_ms`). Whatever is
// stored, it runs with the threshold held to -96..+24 dB, the ratio to
// 1..100, the attack to 0..1 s and the release to 0..5 s.
//
// Threads: see Effect.
#pragma once

#include <array>

#include "audio/effects/dsp/effect.h"

namespace tarvio::dsp {

class Compressor final : public Effect {
  public:
    static constexpr double kMinThresholdDb = -96.0;
    static constexpr double kMaxThresholdDb = 24.0;
    static constexpr double kMaxRatio = 100.0;
    static constexpr double kMaxAttackMs = 1000.0;
    static constexpr double kMaxReleaseMs = 5000.0;

    explicit Compressor(int sample_rate);

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;

  private:
    enum { kThreshold, kRatio, kAttack, kRelease };
    std::array<Param, 4> params_store_{{
        {"threshold_db", -20.0},
        {"ratio", 4.0},
        {"attack_ms", 5.0},
        {"release_ms", 50.0},
    }};

    // Running values derived from the parameters.
    float threshold_db_ = -20.0f;
    float threshold_linear_ = 0.1f;
    float slope_ = 0.75f;  // dB of reduction per dB above the threshold
    float attack_coeff_ = 0.0f;
    float release_coeff_ = 0.0f;

    // Detector state: held reduction and smoothed reduction, in dB.
    float peak_reduction_db_ = 0.0f;
    float reduction_db_ = 0.0f;
};

}  // namespace tarvio::dsp
