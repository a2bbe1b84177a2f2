/*
 * Sums both channels into one input and feeds it to parallel damped comb filters for each output
 * channel. Each channel's comb sum then passes through allpass stages in series, and the wet left
 * and right are mixed with the dry input. The right channel's lines are kStereoSpread samples
 * longer, which makes the two sides differ. allocate_() carves every line from one buffer, and
 * render_() does nothing until it exists.
 */
#include "audio/effects/dsp/reverb.h"

#include <algorithm>
#include <cmath>

namespace tarvio::dsp {
namespace {

// Line lengths in samples at 44.1 kHz, scaled to the running rate.
constexpr int kCombTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllpassTuning[] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;

constexpr float kInputGain = 0.015f;
constexpr float kWetScale = 3.0f;
constexpr float kDampScale = 0.4f;
constexpr float kRoomScale = 0.28f;
constexpr float kRoomOffset = 0.7f;
constexpr float kAllpassFeedback = 0.5f;

}  // namespace

Reverb::Reverb(int sample_rate)
    : Effect(sample_rate),
      wet1_(sample_rate / 100),
      wet2_(sample_rate / 100),
      dry_(sample_rate / 100) {
    update_();
}

void Reverb::update_() {
    const double room = limit(value_of(params_store_[kRoomSize]), 0.0, 1.0, 0.5);
    const double damping = limit(value_of(params_store_[kDamping]), 0.0, 1.0, 0.5);
    const double wet = limit(value_of(params_store_[kWet]), 0.0, 1.0, 0.0) * kWetScale;
    const double dry = limit(value_of(params_store_[kDry]), 0.0, 1.0, 0.0);
    const double width = limit(value_of(params_store_[kWidth]), 0.0, 1.0, 1.0);
    // Room 0..1 maps to feedback 0.7..0.98, so the comb tails always decay.
    feedback_ = static_cast<float>(room * kRoomScale + kRoomOffset);
    damp1_ = static_cast<float>(damping * kDampScale);
    damp2_ = 1.0f - damp1_;
    // Width 1 keeps each side's reverb on that side (wet1 = wet, wet2 = 0). Width 0 sends 0.5 *
    // wet of both to each side, a mono reverb.
    wet1_.set_target(static_cast<float>(wet * (width / 2.0 + 0.5)));
    wet2_.set_target(static_cast<float>(wet * ((1.0 - width) / 2.0)));
    dry_.set_target(static_cast<float>(dry));
}

void Reverb::allocate_() {
    const double scale = sample_rate_ / 44100.0;
    // Lengths scale with the rate and never drop below 1. At 48 kHz, for example, the 1116 line
    // becomes 1214 samples.
    auto length = [scale](int tuning) { return std::max(1, static_cast<int>(tuning * scale)); };
    std::size_t total = 0;
    for (int ch = 0; ch < 2; ++ch) {
        const int spread = ch == 0 ? 0 : kStereoSpread;
        for (int c = 0; c < kCombs; ++c)
            total += length(kCombTuning[c] + spread);
        for (int a = 0; a < kAllpasses; ++a)
            total += length(kAllpassTuning[a] + spread);
    }
    // The first pass sizes one allocation and the second hands out consecutive slices of it. Both
    // passes must therefore compute the lengths the same way, or the slices would overrun the
    // buffer.
    memory_.assign(total, 0.0f);
    float* next = memory_.data();
    for (int ch = 0; ch < 2; ++ch) {
        const int spread = ch == 0 ? 0 : kStereoSpread;
        for (int c = 0; c < kCombs; ++c) {
            combs_[ch][c] = Line{next, length(kCombTuning[c] + spread), 0, 0.0f};
            next += combs_[ch][c].size;
        }
        for (int a = 0; a < kAllpasses; ++a) {
            allpasses_[ch][a] = Line{next, length(kAllpassTuning[a] + spread), 0, 0.0f};
            next += allpasses_[ch][a].size;
        }
    }
}

void Reverb::render_(float* left, float* right, std::size_t frames) noexcept {
    if (memory_.empty())
        return;  // not prepared: nothing to run with
    const float fb = feedback_;
    const float damp1 = damp1_;
    const float damp2 = damp2_;
    auto comb = [fb, damp1, damp2](Line& line, float input) {
        const float out = line.data[line.pos];
        // A one-pole low-pass sits in the feedback path. Higher damping keeps more of the previous
        // stored value, which dulls the tail's highs.
        line.store = out * damp2 + line.store * damp1;
        line.data[line.pos] = input + line.store * fb;
        if (++line.pos == line.size)
            line.pos = 0;
        return out;
    };
    auto allpass = [](Line& line, float input) {
        const float delayed = line.data[line.pos];
        line.data[line.pos] = input + delayed * kAllpassFeedback;
        if (++line.pos == line.size)
            line.pos = 0;
        return delayed - input;
    };

    // After the loop these are stored back into combs_ and allpasses_. That carries each line's
    // position and damping state into the next block.
    auto combs_l = combs_[0];
    auto combs_r = combs_[1];
    auto aps_l = allpasses_[0];
    auto aps_r = allpasses_[1];
    for (std::size_t i = 0; i < frames; ++i) {
        // The mono sum is scaled down strongly before it enters the lines, and kWetScale in
        // update_() raises the wet level again.
        const float input = (left[i] + right[i]) * kInputGain;
        float out_l = 0.0f;
        float out_r = 0.0f;
        for (int c = 0; c < kCombs; ++c) {
            out_l += comb(combs_l[c], input);
            out_r += comb(combs_r[c], input);
        }
        for (int a = 0; a < kAllpasses; ++a) {
            out_l = allpass(aps_l[a], out_l);
            out_r = allpass(aps_r[a], out_r);
        }
        const float wet1 = wet1_.next();
        const float wet2 = wet2_.next();
        const float dry = dry_.next();
        // wet2 carries each side's reverb into the other channel according to the width, while dry
        // scales the unprocessed input.
        left[i] = out_l * wet1 + out_r * wet2 + left[i] * dry;
        right[i] = out_r * wet1 + out_l * wet2 + right[i] * dry;
    }
    combs_[0] = combs_l;
    combs_[1] = combs_r;
    allpasses_[0] = aps_l;
    allpasses_[1] = aps_r;
}

}  // namespace tarvio::dsp
