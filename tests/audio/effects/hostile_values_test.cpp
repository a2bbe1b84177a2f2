// Numbers no control would ever set, as an edited or damaged project file
// can carry them, and plug-ins that hand back samples that are not numbers:
// the chain's output stays finite and within reach of what its controls
// allow, and the record keeps what was written.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/fake_plugin.h"
#include "audio/effects/signal.h"

namespace tarvio {
namespace {

using namespace test;

constexpr double kHuge = 1e308;
constexpr float kTone = 0.5f;  // peak of the test tone

struct HostileCase {
    const char* label;
    Record record;   // the switches and the values as a project would hand them
    float max_peak;  // loudest output sample allowed
};

// Bounds follow from the ranges the effects run with: a 0.5 tone through
// +48 dB of gain reaches 126; an equaliser band at +24 dB, 8; a feedback
// of 0.99 rings at most about 100 times louder at its resonance.
std::vector<HostileCase> hostile_cases() {
    const Record on{{"enabled", true}};
    auto with = [&on](std::initializer_list<std::pair<const std::string, Value>> values) {
        Record r = on;
        for (const auto& [k, v] : values)
            r.set(k, v);
        return r;
    };
    return {
        {"reverb mixes huge",
         with({{"reverb_enabled", true},
               {"reverb_room_size", kHuge},
               {"reverb_damping", -kHuge},
               {"reverb_wet_level", kHuge},
               {"reverb_dry_level", kHuge},
               {"reverb_width", kHuge}}),
         20.0f},
        {"reverb mixes hugely negative",
         with({{"reverb_enabled", true},
               {"reverb_wet_level", -kHuge},
               {"reverb_dry_level", -kHuge},
               {"reverb_width", -kHuge}}),
         20.0f},
        {"delay as text",
         with({{"delay_enabled", true},
               {"delay_seconds", std::string("-1e308")},
               {"delay_feedback", std::string("1e308")},
               {"delay_mix", std::string("1e308")}}),
         60.0f},
        {"delay mix negative",
         with({{"delay_enabled", true}, {"delay_seconds", kHuge}, {"delay_mix", -kHuge}}), 60.0f},
        {"chorus",
         with({{"chorus_enabled", true},
               {"chorus_rate_hz", kHuge},
               {"chorus_depth", kHuge},
               {"chorus_centre_delay_ms", kHuge},
               {"chorus_feedback", kHuge},
               {"chorus_mix", kHuge}}),
         60.0f},
        {"chorus negative",
         with({{"chorus_enabled", true},
               {"chorus_rate_hz", -kHuge},
               {"chorus_centre_delay_ms", -kHuge},
               {"chorus_mix", -kHuge}}),
         60.0f},
        {"equaliser boost",
         with({{"eq_enabled", true},
               {"eq_low_gain_db", kHuge},
               {"eq_mid_gain_db", kHuge},
               {"eq_high_gain_db", kHuge}}),
         10.0f},
        {"equaliser cut",
         with({{"eq_enabled", true},
               {"eq_low_gain_db", -kHuge},
               {"eq_mid_gain_db", -kHuge},
               {"eq_high_gain_db", -kHuge}}),
         kTone},
        {"compressor",
         with({{"compressor_enabled", true},
               {"compressor_threshold_db", kHuge},
               {"compressor_ratio", kHuge},
               {"compressor_attack_ms", kHuge},
               {"compressor_release_ms", -kHuge}}),
         kTone * 1.001f},
        {"limiter",
         with({{"limiter_enabled", true},
               {"limiter_threshold_db", kHuge},
               {"limiter_release_ms", kHuge}}),
         kTone * 1.001f},
        {"gain up", with({{"gain_enabled", true}, {"gain_gain_db", kHuge}}), 130.0f},
        {"gain down", with({{"gain_enabled", true}, {"gain_gain_db", -kHuge}}), 1e-4f},
        {"everything at once",
         with({{"reverb_enabled", true},
               {"delay_enabled", true},
               {"eq_enabled", true},
               {"chorus_enabled", true},
               {"compressor_enabled", true},
               {"limiter_enabled", true},
               {"gain_enabled", true},
               {"reverb_wet_level", kHuge},
               {"reverb_dry_level", kHuge},
               {"reverb_width", kHuge},
               {"delay_feedback", kHuge},
               {"delay_mix", kHuge},
               {"eq_mid_gain_db", kHuge},
               {"chorus_feedback", kHuge},
               {"chorus_mix", kHuge},
               {"compressor_threshold_db", kHuge},
               {"limiter_threshold_db", -kHuge},
               {"gain_gain_db", kHuge}}),
         // limited to -96 dB, then +48 dB of gain
         1e-2f},
    };
}

double as_number(const Value& v) {
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v))
        return std::stod(*s);
    return std::numeric_limits<double>::quiet_NaN();
}

TEST(EffectChainHostileValues, OutputStaysFiniteAndBoundedAndTheRecordKeepsTheValues) {
    const Stereo tone = both(sine(1000.0, kTone, kRate));
    for (const HostileCase& c : hostile_cases()) {
        SCOPED_TRACE(c.label);
        EffectChain chain(kRate);
        chain.from_dict(c.record);
        ASSERT_GT(chain.board_size(), 0u);

        const Stereo out = run(chain, tone, 1024);
        float peak = 0.0f;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
        }
        EXPECT_LT(peak, c.max_peak);

        const Record saved = chain.to_dict();
        for (const auto& [key, value] : c.record) {
            if (key.ends_with("enabled"))
                continue;
            const Value* written_back = saved.find(key);
            ASSERT_NE(written_back, nullptr) << key;
            EXPECT_EQ(as_number(*written_back), as_number(value)) << key;
        }
    }
}

TEST(EffectChainHostileValues, PluginOutputThatIsNotANumberBecomesSilence) {
    const float bad_factors[] = {
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
    };
    for (const float bad : bad_factors) {
        SCOPED_TRACE(bad);
        EffectChain chain(kRate);
        chain.enabled = true;
        auto broken = std::make_shared<FakePlugin>("Broken");
        auto next = std::make_shared<FakePlugin>("Next");
        chain._add_slot(VstSlot{"/p/a.vst3", "/p/a.vst3", std::nullopt, broken, true, "Broken"});
        chain._add_slot(VstSlot{"/p/b.vst3", "/p/b.vst3", std::nullopt, next, true, "Next"});

        std::vector<float> block(2 * 512, 0.25f);
        broken->factor = bad;
        chain.process(block.data(), 512);
        EXPECT_EQ(next->peak_seen, 0.0f);  // the next plug-in got silence, not the bad samples
        for (float s : block)
            ASSERT_EQ(s, 0.0f);

        // The last stage of the board: its output too leaves as silence.
        next->factor = bad;
        broken->factor = 1.0f;
        std::fill(block.begin(), block.end(), 0.25f);
        chain.process(block.data(), 512);
        for (float s : block)
            ASSERT_EQ(s, 0.0f);

        next->factor = 1.0f;
        std::fill(block.begin(), block.end(), 0.25f);
        chain.process(block.data(), 512);
        EXPECT_EQ(block[0], 0.25f);  // once the plug-in behaves, audio passes again
        EXPECT_EQ(next->peak_seen, 0.25f);
    }
}

}  // namespace
}  // namespace tarvio
