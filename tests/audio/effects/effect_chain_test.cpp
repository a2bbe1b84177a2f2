// The chain's switches, board, processing order, state keeping and failure
// handling.
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/fake_plugin.h"
#include "audio/effects/log_capture.h"
#include "audio/effects/signal.h"

namespace tarvio {
namespace {

using namespace test;

// Returns 2 * frames samples so they read as interleaved left/right pairs: 512 frames give 1024
// floats of noise within ±0.5.
std::vector<float> interleaved_noise(std::size_t frames, unsigned seed) {
    return noise(2 * frames, 0.5, seed);
}

// memcmp compares bytes because a NaN never equals itself, so an element-wise comparison would
// fail even on an untouched block.
TEST(EffectChain, PassesBlocksUntouchedWhenOffOrEmpty) {
    // A NaN survives only if nothing touched the block: a running board
    // would have turned it into silence.
    struct Case {
        const char* name;
        bool enabled;
        bool effects_on;
    };
    for (const Case c : {Case{"chain off, every effect on", false, true},
                         Case{"chain on, no effect on", true, false}}) {
        EffectChain chain(kRate);
        chain.enabled = c.enabled;
        if (c.effects_on)
            for (auto name : EffectChain::kEffectNames)
                chain.enable_effect(name, true);
        auto block = interleaved_noise(512, 1);
        block[7] = std::numeric_limits<float>::quiet_NaN();
        const auto before = block;
        chain.process(block.data(), 512);
        EXPECT_EQ(std::memcmp(block.data(), before.data(), block.size() * sizeof(float)), 0)
            << c.name;
    }
}

// Enables one name at a time on a fresh chain. The equaliser adds three stages and each other
// built-in effect adds one. The unknown name "bass" adds none, reports as off and leaves the
// record unchanged. Switching the effect off returns the board to zero.
TEST(EffectChain, EnableEffectBuildsTheBoard) {
    struct Case {
        const char* name;
        std::size_t stages;
    };
    const Case cases[] = {{"eq", 3},         {"reverb", 1},  {"delay", 1}, {"chorus", 1},
                          {"compressor", 1}, {"limiter", 1}, {"gain", 1},  {"bass", 0}};
    for (const auto& c : cases) {
        EffectChain chain(kRate);
        const Record before = chain.to_dict();
        chain.enable_effect(c.name, true);
        EXPECT_EQ(chain.board_size(), c.stages) << c.name;
        EXPECT_EQ(chain.is_effect_enabled(c.name), c.stages > 0) << c.name;
        if (c.stages == 0) {
            EXPECT_EQ(chain.to_dict(), before) << c.name;
        }
        chain.enable_effect(c.name, false);
        EXPECT_EQ(chain.board_size(), 0u) << c.name;
    }
}

// With every band at its 0 dB default the equaliser still takes three stages and runs. The
// infinity is written after the copy, so every sample but index 0 must come out exactly as it went
// in.
TEST(EffectChain, EqualiserAtZeroDecibelsStillRuns) {
    EffectChain chain(kRate);
    chain.enabled = true;
    chain.enable_effect("eq", true);
    EXPECT_EQ(chain.board_size(), 3u);
    auto block = interleaved_noise(1024, 2);
    const auto before = block;
    block[0] = std::numeric_limits<float>::infinity();
    chain.process(block.data(), 1024);
    EXPECT_EQ(block[0], 0.0f);  // ran: a sample that is not finite enters as silence
    for (std::size_t i = 1; i < block.size(); ++i)
        ASSERT_EQ(block[i], before[i]) << i;
}

// The step is full scale for kRate / 4 = 12000 frames. If it is limited to about -6 dB and then
// raised 6 dB, it peaks near 0 dB. Were the gain first, the limiter would hold it near -6 dB.
TEST(EffectChain, GainComesAfterTheLimiter) {
    EffectChain chain(kRate);
    chain.enabled = true;
    chain.enable_effect("gain", true);
    chain.enable_effect("limiter", true);
    chain.set_limiter_param({{"threshold_db", -6.0}});
    chain.set_gain_param({{"gain_db", 6.0}});
    std::vector<float> step(kRate / 4, 1.0f);
    const auto out = run(chain, both(step));
    EXPECT_NEAR(peak_db(out.left, 0, step.size()), 0.0, 0.1);
}

// Numeric values are kept exactly as written, however far out of range. A NaN for the high band's
// gain and minus infinity for the compressor threshold are not taken, so those stay at 0.0 and
// -20.0.
TEST(EffectChain, SettersIgnoreUnknownNamesAndClampNothing) {
    EffectChain chain(kRate);
    const Record fresh = chain.to_dict();
    chain.set_reverb_param({{"bogus", 1.0}});
    // Neither "bass" as a band nor these keys for "low" are ones the chain keeps, so the record
    // stays equal to fresh.
    chain.set_eq_param("bass", {{"gain_db", 6.0}});
    chain.set_eq_param("low", {{"q", 3.0}, {"cutoff_frequency_hz", 50.0}});
    EXPECT_EQ(chain.to_dict(), fresh);

    chain.set_reverb_param({{"room_size", 7.0}, {"width", -2.0}});
    chain.set_delay_param({{"delay_seconds", 10.0}, {"feedback", 5.0}, {"mix", 3.0}});
    chain.set_chorus_param(
        {{"rate_hz", 1e9}, {"depth", 9.0}, {"centre_delay_ms", 1e6}, {"feedback", -4.0}});
    chain.set_compressor_param({{"ratio", 0.0}, {"attack_ms", -1.0}, {"release_ms", 0.0}});
    chain.set_limiter_param({{"threshold_db", 500.0}, {"release_ms", -5.0}});
    chain.set_gain_param({{"gain_db", 5000.0}});
    chain.set_eq_param("high", {{"gain_db", std::numeric_limits<double>::quiet_NaN()}});
    chain.set_compressor_param({{"threshold_db", -std::numeric_limits<double>::infinity()}});
    EXPECT_EQ(chain.get_param("reverb", "room_size"), 7.0);
    EXPECT_EQ(chain.get_param("delay", "feedback"), 5.0);
    EXPECT_EQ(chain.get_param("chorus", "centre_delay_ms"), 1e6);
    EXPECT_EQ(chain.get_param("gain", "gain_db"), 5000.0);
    EXPECT_EQ(chain.get_param("eq_high", "gain_db"), 0.0);  // not a number: not taken
    EXPECT_EQ(chain.get_param("compressor", "threshold_db"), -20.0);
    EXPECT_FALSE(chain.get_param("reverb", "bogus").has_value());

    // Whatever the numbers, the effects stay stable and the output finite.
    chain.enabled = true;
    for (auto name : EffectChain::kEffectNames)
        chain.enable_effect(name, true);
    // Two seconds of noise at amplitude 1.0, with a different seed per channel, run through every
    // effect at the settings above.
    const auto out = run(chain, Stereo{noise(2 * kRate, 1.0, 3), noise(2 * kRate, 1.0, 4)});
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
}

// A 0.1 s delay is 4800 frames at 48 kHz, here fully wet with no feedback. The impulse is at frame
// 0 and its line must stay frozen while off. After the first 2048 frames, the echo then lands at
// 4800 - 2048 = 2752 in the third run. A line that kept running would put it at 704.
TEST(EffectChain, AnEffectTurnedOffAndOnResumesItsState) {
    EffectChain chain(kRate);
    chain.enabled = true;
    chain.enable_effect("delay", true);
    chain.set_delay_param({{"delay_seconds", 0.1}, {"feedback", 0.0}, {"mix", 1.0}});
    run(chain, both(impulse(2048)));
    chain.enable_effect("delay", false);
    run(chain, both(std::vector<float>(2048, 0.0f)));  // the delay sits out this block
    chain.enable_effect("delay", true);
    const auto out = run(chain, both(std::vector<float>(4800, 0.0f)));
    const std::size_t echo = 4800 - 2048;
    EXPECT_FLOAT_EQ(out.left[echo], 1.0f);
    // Checks that the echo is not spread onto the samples around it.
    EXPECT_FLOAT_EQ(out.left[echo - 1] + out.left[echo + 1], 0.0f);
}

// The NaN and minus infinity go through every effect that keeps state. The following 24000-frame
// impulse run must stay finite and still carry energy in frames 12000 to 24000.
TEST(EffectChain, SamplesThatAreNotNumbersDoNotPoisonTheTails) {
    EffectChain chain(kRate);
    chain.enabled = true;
    for (auto name : {"reverb", "delay", "chorus", "eq", "compressor"})
        chain.enable_effect(name, true);
    auto bad = noise(4096, 0.5, 5);
    bad[100] = std::numeric_limits<float>::quiet_NaN();
    bad[200] = -std::numeric_limits<float>::infinity();
    run(chain, both(bad));
    const auto out = run(chain, both(impulse(kRate / 2)));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
    EXPECT_GT(energy(out.left, kRate / 4, kRate / 2), 0.0);  // the tail still rings
}

// Two chains are built the same way. One takes 58 blocks of 512 plus one of 304, the other three
// blocks of 10000. Their outputs must match exactly.
TEST(EffectChain, LongBlocksGiveTheSameResultAsShortOnes) {
    auto make = [] {
        auto chain = std::make_unique<EffectChain>(kRate);
        chain->enabled = true;
        for (auto name : EffectChain::kEffectNames)
            chain->enable_effect(name, true);
        return chain;
    };
    const Stereo in{noise(30000, 0.8, 6), noise(30000, 0.8, 7)};
    auto a = make();
    auto b = make();
    const auto short_blocks = run(*a, in, 512);
    const auto long_blocks = run(*b, in, 10000);
    EXPECT_EQ(short_blocks.left, long_blocks.left);
    EXPECT_EQ(short_blocks.right, long_blocks.right);
}

// Only Echo joins the gain stage on the board. Piano reports itself an instrument and is skipped
// with a log line. The slot given false and the slot with no instance add nothing either.
TEST(EffectChain, PluginSlotsRunAfterTheBuiltInEffects) {
    LogCapture log;
    EffectChain chain(kRate);
    chain.enabled = true;
    chain.enable_effect("gain", true);
    chain.set_gain_param({{"gain_db", 20.0}});
    auto effect = std::make_shared<FakePlugin>("Echo");
    auto instrument = std::make_shared<FakePlugin>("Piano", true);
    auto disabled = std::make_shared<FakePlugin>("Off");
    chain._add_slot(VstSlot{"/p/echo.vst3", "/p/echo.vst3", std::nullopt, effect, true, "Echo"});
    chain._add_slot(
        VstSlot{"/p/piano.vst3", "/p/piano.vst3", std::nullopt, instrument, true, "Piano"});
    chain._add_slot(VstSlot{"/p/off.vst3", "/p/off.vst3", std::nullopt, disabled, false, "Off"});
    chain._add_slot(VstSlot{"/p/none.vst3", "/p/none.vst3", std::nullopt, nullptr, true, "None"});
    EXPECT_EQ(chain.board_size(), 2u);
    EXPECT_NE(log.text().find("Skipping instrument plugin in effect chain: Piano"),
              std::string::npos);

    // 256 frames at 0.1 reach Echo after +20 dB, a factor of 10, so its loudest sample is 1.0.
    std::vector<float> block(2 * 256, 0.1f);
    chain.process(block.data(), 256);
    EXPECT_NEAR(effect->peak_seen, 1.0f, 1e-5);  // saw the signal after +20 dB
    EXPECT_EQ(instrument->peak_seen, 0.0f);
    EXPECT_EQ(disabled->peak_seen, 0.0f);
}

// A throwing plug-in costs only its own blocks. Each comes back unchanged rather than silenced,
// the error is logged once for both failures, and the slot stays on the board.
TEST(EffectChain, AFailingStageCostsOnlyItsBlock) {
    LogCapture log;
    EffectChain chain(kRate);
    chain.enabled = true;
    auto plugin = std::make_shared<FakePlugin>();
    plugin->factor = 2.0f;
    plugin->throw_in_process = true;
    chain._add_slot(VstSlot{"/p/x.vst3", "/p/x.vst3", std::nullopt, plugin, true, "X"});
    auto block = interleaved_noise(512, 8);
    const auto before = block;
    chain.process(block.data(), 512);
    chain.process(block.data(), 512);  // a second failure within seconds is not logged again
    EXPECT_EQ(block, before);
    const std::string text = log.text();
    const std::string line = "error - Error processing effects: plug-in crashed";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << text;

    plugin->throw_in_process = false;
    chain.process(block.data(), 512);
    // With factor 2.0 the third block doubles, so the failing slot was kept.
    EXPECT_EQ(block[0], before[0] * 2.0f);  // the next block tries again
}

// The path is expected not to exist. The failure comes back as a message naming it, and no slot is
// added.
TEST(EffectChain, AddingAMissingPluginGivesItsPath) {
    EffectChain chain(kRate);
    const auto error = chain.add_vst("/usr/lib/vst3/Some.vst3");
    EXPECT_EQ(error, std::optional<std::string>("Plugin path not found: /usr/lib/vst3/Some.vst3"));
    EXPECT_EQ(chain.vst_count(), 0u);
}

}  // namespace
}  // namespace tarvio
