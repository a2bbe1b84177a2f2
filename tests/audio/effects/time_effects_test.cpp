// Delay, reverb and chorus, measured from impulse responses and noise.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/signal.h"

namespace tarvio {
namespace {

using namespace test;

// Builds a chain at the test rate, switches the chain on and enables only the named effect. Each
// test then sets that effect's parameters through the chain.
std::unique_ptr<EffectChain> chain_with(const char* effect) {
    auto chain = std::make_unique<EffectChain>(kRate);
    chain->enabled = true;
    chain->enable_effect(effect, true);
    return chain;
}

bool same_samples(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Delay, EchoesArriveOnTimeAtTheMixLevelAndDecayByFeedback) {
    struct Case {
        double seconds, feedback, mix;
    };
    // The cases cover a long delay with strong feedback, a delay of about one millisecond with
    // full mix, zero feedback (a single echo), and a delay that is not a whole number of
    // milliseconds.
    for (const Case c : {Case{0.3, 0.3, 0.3}, Case{0.0011, 0.5, 1.0}, Case{2.0, 0.9, 0.5},
                         Case{0.5, 0.0, 0.7}, Case{0.123456, 0.6, 0.25}}) {
        auto chain = chain_with("delay");
        chain->set_delay_param(
            {{"delay_seconds", c.seconds}, {"feedback", c.feedback}, {"mix", c.mix}});
        const double nominal = c.seconds * kRate;
        // Long enough for the direct sound and three echoes: 3.5 delays plus 10 samples of margin.
        const std::size_t length = static_cast<std::size_t>(3.5 * nominal) + 10;
        // The impulse is on the left only, so the silent right channel shows any leakage between
        // channels.
        const auto out = run(*chain, Stereo{impulse(length), std::vector<float>(length, 0.0f)});
        const std::string label = std::to_string(c.seconds) + " s";

        // The direct sound is scaled by 1 - mix, so the fully wet case (mix 1.0) leaves sample 0
        // at zero.
        EXPECT_NEAR(out.left[0], 1.0 - c.mix, 1e-6) << label;
        // The first echo: the largest sample after the direct sound.
        std::size_t first = 1;
        // The search stops at 1.5 delays, so only the first echo can win, never the second.
        for (std::size_t i = 1; i < static_cast<std::size_t>(1.5 * nominal) + 2; ++i)
            if (std::fabs(out.left[i]) > std::fabs(out.left[first]))
                first = i;
        // first is unsigned and nominal is double, so the difference is taken in double and can be
        // negative before fabs.
        EXPECT_LE(std::fabs(first - nominal), 1.0) << label;
        // Every echo where it belongs, silence everywhere else.
        for (std::size_t i = 1; i < length; ++i) {
            double expected = 0.0;
            // Echo k lands at k × first with the level mix × feedback^(k-1). For mix 0.7 and
            // feedback 0.0, the first echo is 0.7 because pow(0, 0) is 1, and every later echo is
            // 0.
            if (i % first == 0) {
                expected = c.mix * std::pow(c.feedback, static_cast<double>(i / first - 1));
            }
            // ASSERT stops a wrong case at its first bad sample instead of reporting thousands of
            // them.
            ASSERT_NEAR(out.left[i], expected, 1e-6) << label << " at " << i;
        }
        EXPECT_EQ(peak_db(out.right, 0, length), to_db(0.0)) << "no crosstalk " << label;
    }
}

// Impulse response of a chain with only a fully wet reverb.
Stereo reverb_response(double room_size, double damping, double seconds) {
    // The wet level is 1 and the dry level is 0, so the impulse itself is absent and only the
    // reverb's response is measured.
    auto chain = chain_with("reverb");
    chain->set_reverb_param(
        {{"room_size", room_size}, {"damping", damping}, {"wet_level", 1.0}, {"dry_level", 0.0}});
    return run(*chain, both(impulse(static_cast<std::size_t>(seconds * kRate))));
}

TEST(Reverb, TailGrowsWithRoomSize) {
    double previous = -1e9;
    for (double room : {0.1, 0.4, 0.7, 1.0}) {
        const auto ir = reverb_response(room, 0.5, 1.0).left;
        // Energy in the second half of the first second against energy in its first tenth. A
        // longer tail keeps more late energy, so this ratio rises.
        const double tail_db =
            10 * std::log10(energy(ir, kRate / 2, kRate) / energy(ir, 0, kRate / 10));
        // Each larger room must add more than 3 dB. The first comparison is against -1e9, so it
        // always passes.
        EXPECT_GT(tail_db, previous + 3.0) << "room " << room;
        previous = tail_db;
    }
}

TEST(Reverb, TailDarkensWithDamping) {
    double previous = 1e9;
    for (double damping : {0.0, 0.5, 1.0}) {
        const auto ir = reverb_response(0.7, damping, 0.8).left;
        // Brightness: energy of the sample-to-sample differences against the energy.
        std::vector<float> diff(ir.size());
        // diff[0] stays zero. First differences weight high frequencies more, so their energy
        // relative to the signal's measures how bright the tail is.
        for (std::size_t i = 1; i < ir.size(); ++i)
            diff[i] = ir[i] - ir[i - 1];
        // The measurement starts a fifth of a second in, so the early part of the response is left
        // out.
        const std::size_t from = kRate / 5;
        const double brightness_db =
            10 * std::log10(energy(diff, from, ir.size()) / energy(ir, from, ir.size()));
        // Each step up in damping must lower the brightness by more than 1 dB. The first step
        // compares against 1e9.
        EXPECT_LT(brightness_db, previous - 1.0) << "damping " << damping;
        previous = brightness_db;
    }
}

TEST(Reverb, DryOnlyLeavesTheInputUnchanged) {
    auto chain = chain_with("reverb");
    // A large room would make any wet leakage obvious. With wet 0 and dry 1 the output must be
    // bit-identical to the input.
    chain->set_reverb_param({{"wet_level", 0.0}, {"dry_level", 1.0}, {"room_size", 0.9}});
    // Different seeds per channel, so swapped channels would also fail.
    const Stereo in{noise(20000, 1.0, 5), noise(20000, 1.0, 6)};
    const auto out = run(*chain, in);
    EXPECT_TRUE(same_samples(out.left, in.left));
    EXPECT_TRUE(same_samples(out.right, in.right));
}

TEST(Reverb, WidthZeroGivesIdenticalChannelsFromASymmetricInput) {
    for (double width : {0.0, 1.0}) {
        auto chain = chain_with("reverb");
        chain->set_reverb_param({{"width", width}});
        // Both channels carry the same noise. At width 0 the outputs must be identical, and at
        // width 1 they must differ.
        const auto out = run(*chain, both(noise(20000, 0.5, 7)));
        EXPECT_EQ(same_samples(out.left, out.right), width == 0.0) << "width " << width;
    }
}

TEST(Chorus, MixZeroLeavesTheInputUnchanged) {
    auto chain = chain_with("chorus");
    // Depth and feedback are nonzero, so mix 0 by itself must keep the wet path out.
    chain->set_chorus_param({{"mix", 0.0}, {"depth", 1.0}, {"feedback", 0.5}});
    const Stereo in{noise(20000, 1.0, 8), noise(20000, 1.0, 9)};
    const auto out = run(*chain, in);
    EXPECT_TRUE(same_samples(out.left, in.left));
    EXPECT_TRUE(same_samples(out.right, in.right));
}

// Delay (in samples) of each click in the wet-only output, from where its
// interpolated energy lands.
std::vector<double> click_delays(double depth) {
    auto chain = chain_with("chorus");
    chain->set_chorus_param({{"mix", 1.0}, {"depth", depth}, {"rate_hz", 3.0}});
    // One click every twentieth of a second, so the one-second buffer holds 20 clicks. Each window
    // must contain its click's delayed copy.
    const std::size_t spacing = kRate / 20;
    std::vector<float> clicks(kRate, 0.0f);
    for (std::size_t at = 0; at + spacing <= clicks.size(); at += spacing)
        clicks[at] = 1.0f;
    const auto out = run(*chain, Stereo{clicks, clicks});
    std::vector<double> delays;
    for (std::size_t at = 0; at + spacing <= clicks.size(); at += spacing) {
        // The delay is the amplitude-weighted mean offset within the window. A click split by
        // interpolation into 0.6 at offset 336 and 0.4 at offset 337 gives (0.6·336 + 0.4·337) /
        // 1.0 = 336.4.
        double sum = 0.0, weighted = 0.0;
        for (std::size_t i = at; i < at + spacing; ++i) {
            sum += out.left[i];
            weighted += out.left[i] * static_cast<double>(i - at);
        }
        delays.push_back(weighted / sum);
    }
    return delays;
}

TEST(Chorus, DepthZeroGivesAConstantDelayAndDepthSwingsIt) {
    const double centre = 7.0 * kRate / 1000.0;  // the default 7 ms
    for (double d : click_delays(0.0))
        EXPECT_NEAR(d, centre, 1e-6);

    const auto swung = click_delays(0.5);
    const auto [low, high] = std::minmax_element(swung.begin(), swung.end());
    // At depth 0.5 the delay may swing by half the centre either way, plus one sample of slack.
    EXPECT_GE(*low, centre * 0.5 - 1.0);
    EXPECT_LE(*high, centre * 1.5 + 1.0);
    EXPECT_GT(*high - *low, centre * 0.8);  // a 3 Hz sweep sampled at 20 Hz nearly spans it
}

}  // namespace
}  // namespace tarvio
