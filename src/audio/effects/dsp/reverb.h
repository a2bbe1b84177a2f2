// Reverb: a Freeverb-style stereo room: eight damped feedback combs in
// parallel and four all-passes in series per channel, the right channel's
// lines slightly longer for width. `room_size` sets the combs' feedback
// (longer tail), `damping` the low-pass inside their loops (darker tail),
// `wet_level` and `dry_level` the two mix gains (dry 1 and wet 0 leave the
// input untouched), `width` how far the two tails stay apart (0 gives both
// channels the same tail). Every parameter runs held to 0..1, whatever is
// stored.
//
// Threads: see Effect.
#pragma once

#include <array>
#include <vector>

#include "audio/effects/dsp/effect.h"
#include "audio/effects/dsp/linear_smoother.h"

namespace tarvio::dsp {

class Reverb final : public Effect {
  public:
    explicit Reverb(int sample_rate);

  protected:
    void render_(float* left, float* right, std::size_t frames) noexcept override;
    std::span<Param> params_() override { return params_store_; }
    void update_() override;
    void allocate_() override;

  private:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;

    enum { kRoomSize, kDamping, kWet, kDry, kWidth };
    std::array<Param, 5> params_store_{{
        {"room_size", 0.5},
        {"damping", 0.5},
        {"wet_level", 0.33},
        {"dry_level", 0.7},
        {"width", 1.0},
    }};

    struct Line {
        float* data = nullptr;
        int size = 0;
        int pos = 0;
        float store = 0.0f;  // combs: the damping filter's state
    };

    std::vector<float> memory_;  // every line's samples, allocated once
    std::array<Line, kCombs> combs_[2];
    std::array<Line, kAllpasses> allpasses_[2];

    float feedback_ = 0.84f;
    float damp1_ = 0.2f;
    float damp2_ = 0.8f;
    LinearSmoother wet1_;
    LinearSmoother wet2_;
    LinearSmoother dry_;
};

}  // namespace tarvio::dsp
