// Compressor, limiter and gain, measured on steady tones, level steps and
// hostile signals.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/signal.h"

namespace tarvio {
namespace {

using namespace test;

// Decibels to linear amplitude: 20 dB gives 10, and -30 dB gives about 0.0316.
double from_db(double db) {
    return std::pow(10.0, db / 20.0);
}

// A chain at kRate with the master switch and the named effect turned on.
std::unique_ptr<EffectChain> chain_with(const char* effect) {
    auto chain = std::make_unique<EffectChain>(kRate);
    chain->enabled = true;
    chain->enable_effect(effect, true);
    return chain;
}

TEST(Compressor, SteadyToneSettlesOnTheStaticCurve) {
    struct Case {
        double threshold_db, ratio, above_db;
    };
    // Above the threshold the expected level is threshold + above_db / ratio, so -20 dB at 4:1
    // with a 0 dB input gives -15 dB. The case 10 dB under the threshold and the 1:1 case must
    // come out at their input level.
    const Case cases[] = {{-20, 4, 20},  {-30, 2, 20},  {-10, 10, 20},
                          {-40, 20, 20}, {-20, 4, -10}, {-20, 1, 20}};
    for (const auto& c : cases) {
        auto chain = chain_with("compressor");
        chain->set_compressor_param({{"threshold_db", c.threshold_db}, {"ratio", c.ratio}});
        const double in_db = c.threshold_db + c.above_db;
        const auto out = run(*chain, both(sine(1000.0, from_db(in_db), kRate))).left;
        const double expected = c.above_db > 0 ? c.threshold_db + c.above_db / c.ratio : in_db;
        // Reads the peak of the last 100 ms of the one-second tone, after the attack has settled.
        EXPECT_NEAR(peak_db(out, kRate - kRate / 10, kRate), expected, 0.5)
            << "threshold " << c.threshold_db << " ratio " << c.ratio << " in " << in_db;
    }
}

// Each time constant is read as the time the gain reduction takes to cover 1 - 1/e (about 63%) of
// its settled value after the step up, and to fall to 1/e of it after the step down. Each must
// land within a factor of two of its setting.
TEST(Compressor, AttackAndReleaseFollowTheirTimes) {
    struct Case {
        double attack_ms, release_ms;
    };
    for (const Case c : {Case{5, 50}, Case{20, 200}, Case{1, 20}, Case{50, 500}}) {
        auto chain = chain_with("compressor");
        chain->set_compressor_param({{"attack_ms", c.attack_ms}, {"release_ms", c.release_ms}});
        // A level step from 10 dB under the -20 dB threshold to 20 dB over
        // it, held for 2 s, then back down.
        const std::size_t step_up = kRate / 10;
        const std::size_t step_down = step_up + 2 * kRate;
        std::vector<float> level(step_down + 2 * kRate);
        for (std::size_t i = 0; i < level.size(); ++i)
            level[i] = static_cast<float>(from_db(i >= step_up && i < step_down ? 0.0 : -30.0));
        const auto out = run(*chain, both(level)).left;
        // The input is a constant level rather than a tone, so input minus output in dB at a
        // single sample is the gain reduction.
        auto reduction_db = [&](std::size_t i) { return to_db(level[i]) - to_db(out[i]); };

        const double settled = reduction_db(step_down - 1);
        EXPECT_NEAR(settled, 15.0, 0.1);  // 20 dB over at 4:1
        std::size_t i = step_up;
        // With 15 dB settled, this walks forward until the reduction passes about 9.48 dB.
        while (reduction_db(i) < (1 - std::exp(-1.0)) * settled)
            ++i;
        const double attack_ms = 1000.0 * (i - step_up) / kRate;
        EXPECT_GE(attack_ms, c.attack_ms / 2) << c.attack_ms;
        EXPECT_LE(attack_ms, c.attack_ms * 2) << c.attack_ms;

        i = step_down;
        // Walks on until the reduction falls below about 5.52 dB, which is 1/e of 15 dB.
        while (reduction_db(i) > std::exp(-1.0) * settled)
            ++i;
        const double release_ms = 1000.0 * (i - step_down) / kRate;
        EXPECT_GE(release_ms, c.release_ms / 2) << c.release_ms;
        EXPECT_LE(release_ms, c.release_ms * 2) << c.release_ms;
    }
}

// Every threshold and release setting runs against every signal, and the limit must hold from the
// first sample, with 0.1 dB of slack.
TEST(Limiter, NoSampleExceedsTheThreshold) {
    const std::size_t n = kRate / 2;
    std::vector<std::pair<std::string, Stereo>> signals;
    std::vector<float> step(n, 0.0f);
    std::fill(step.begin() + 1000, step.end(), 1.0f);
    signals.emplace_back("full-scale step", both(step));
    std::vector<float> negative_step(n, 0.0f);
    std::fill(negative_step.begin() + 777, negative_step.end(), -1.0f);
    signals.emplace_back("negative step, other channel silent",
                         Stereo{negative_step, std::vector<float>(n, 0.0f)});
    for (double hz : {40.0, 1000.0, 15000.0})
        signals.emplace_back("full-scale sine " + std::to_string(hz), both(sine(hz, 1.0, n)));
    signals.emplace_back("noise at +20 dB", Stereo{noise(n, 10.0, 1), noise(n, 10.0, 2)});
    std::vector<float> nyquist(n);
    for (std::size_t i = 0; i < n; ++i)
        nyquist[i] = i % 2 ? -1.0f : 1.0f;
    signals.emplace_back("alternating full scale", both(nyquist));
    std::vector<float> clicks(n, 0.0f);
    // Single-sample spikes of 100, one every 4410 samples, starting at sample 500.
    for (std::size_t i = 500; i < n; i += 4410)
        clicks[i] = 100.0f;
    signals.emplace_back("clicks at +40 dB", both(clicks));
    std::vector<float> ramp(n);
    for (std::size_t i = 0; i < n; ++i)
        ramp[i] = static_cast<float>(4.0 * i / n);
    signals.emplace_back("rising ramp", both(ramp));

    for (double threshold_db : {-1.0, -6.0, -30.0, 0.0}) {
        for (double release_ms : {1.0, 50.0, 500.0}) {
            for (const auto& [name, signal] : signals) {
                auto chain = chain_with("limiter");
                chain->set_limiter_param(
                    {{"threshold_db", threshold_db}, {"release_ms", release_ms}});
                const auto out = run(*chain, signal);
                const double worst = std::max(peak_db(out.left, 0, n), peak_db(out.right, 0, n));
                EXPECT_LE(worst, threshold_db + 0.1)
                    << name << ", threshold " << threshold_db << ", release " << release_ms;
            }
        }
    }
}

TEST(Limiter, QuietSignalPassesAndRecoversAfterRelease) {
    auto chain = chain_with("limiter");
    chain->set_limiter_param({{"threshold_db", -6.0}, {"release_ms", 50.0}});
    // A quiet tone under the threshold, interrupted by a loud burst.
    const std::size_t n = kRate;
    auto in = sine(1000.0, from_db(-12.0), n);
    // The first 100 ms are multiplied by 8 (about +18 dB), taking the -12 dB tone to about +6 dB,
    // which is 12 dB over the threshold.
    const std::size_t burst_end = kRate / 10;
    for (std::size_t i = 0; i < burst_end; ++i)
        in[i] *= 8.0f;
    const auto out = run(*chain, both(in)).left;
    auto level = [&](std::size_t at) {
        // Output level minus input level over 96 samples, so 0 dB means the limiter has let go
        // fully.
        return peak_db(out, at, at + 96) - peak_db(in, at, at + 96);
    };
    EXPECT_LT(level(burst_end + kRate / 100), -3.0);       // still held down 10 ms later
    EXPECT_NEAR(level(burst_end + kRate / 2), 0.0, 0.01);  // back to unity after 10 releases
}

TEST(Gain, ScalesByExactlyTheGivenDecibels) {
    const auto in = Stereo{noise(4096, 1.0, 3), noise(4096, 1.0, 4)};
    for (double gain_db : {-24.0, -6.0, 0.0, 1.0, 6.0, 24.0}) {
        auto chain = chain_with("gain");
        chain->set_gain_param({{"gain_db", gain_db}});
        const auto out = run(*chain, in);
        const double factor = from_db(gain_db);
        for (std::size_t i = 0; i < in.size(); ++i) {
            // The tolerance scales with the factor, so +24 dB (about 15.85 times) is held to the
            // same relative error as -24 dB.
            ASSERT_NEAR(out.left[i], in.left[i] * factor, 1e-6 * factor) << gain_db << " dB";
            ASSERT_NEAR(out.right[i], in.right[i] * factor, 1e-6 * factor) << gain_db << " dB";
        }
    }
}

}  // namespace
}  // namespace tarvio
