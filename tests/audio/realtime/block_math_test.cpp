// The render path's mixing loop: a deck's samples added into the mix with
// its gains, measured in the same pass, whatever the samples read next.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/realtime/block_math.h"

namespace tarvio {
namespace {

using block_math::Upcoming;

struct Mixed {
    std::vector<float> mix;
    block_math::ScaledLevels levels;
};

// Runs the real add_scaled_stereo over src as interleaved stereo. The frame count is src.size() /
// 2, so an odd last sample would be left out; every case here has an even length.
Mixed add_scaled(const std::vector<float>& src, float left, float right, Upcoming next) {
    Mixed result{std::vector<float>(src.size()), {}};
    for (std::size_t i = 0; i < src.size(); ++i)
        result.mix[i] = 0.25f * static_cast<float>(i % 7);
    result.levels = block_math::add_scaled_stereo(result.mix.data(), src.data(), src.size() / 2,
                                                  left, right, next);
    return result;
}

// Sample by sample, as the function promises: a scaled sample that is not
// finite counts as 0.
Mixed add_scaled_one_by_one(const std::vector<float>& src, float left, float right) {
    Mixed result{std::vector<float>(src.size()), {}};
    for (std::size_t i = 0; i < src.size(); ++i) {
        // Even indexes are the left channel and odd ones the right, as in interleaved stereo.
        const float product = src[i] * (i % 2 == 0 ? left : right);
        // NaN times a gain stays NaN, and float max times 2 overflows to infinity. Both become 0
        // here, so such a sample leaves the mix unchanged and adds nothing to either level.
        const float scaled = std::isfinite(product) ? product : 0.0f;
        result.mix[i] = 0.25f * static_cast<float>(i % 7) + scaled;
        // Each square is accumulated in double.
        result.levels.sum_of_squares += static_cast<double>(scaled) * scaled;
        // fabs makes a negative sample and -0.0 count by their size.
        result.levels.peak = std::max(result.levels.peak, std::fabs(scaled));
    }
    return result;
}

TEST(BlockMath, AddScaledStereoMixesAndMeasuresTheSameWhateverComesNext) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A fixed seed of 7 feeds the same noise on every run, so a failure repeats.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto noise_of = [&](std::size_t frames) {
        std::vector<float> samples(frames * 2);
        for (auto& v : samples)
            v = noise(gen);
        return samples;
    };
    // 40 frames make 80 samples, and the specials land every 9 samples at 0, 9, …, 54. An even
    // index means the left gain applies: -1e19 sits at 45 (right, x 1) and float max at 54 (left,
    // x 2).
    std::vector<float> unusual = noise_of(40);
    const float values[] = {std::nanf(""),
                            kInf,
                            -kInf,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            -1e19f,                              // on the right, x 1
                            std::numeric_limits<float>::max()};  // on the left, x 2: too large
    for (std::size_t k = 0; k < std::size(values); ++k)
        unusual[k * 9] = values[k];
    struct Case {
        const char* name;
        std::vector<float> src;
        float left, right;
    } cases[] = {
        {"no frames", {}, 1.0f, 1.0f},
        {"one frame", noise_of(1), 0.5f, 0.25f},
        {"under one group", noise_of(7), 0.5f, 0.25f},
        {"one group and a tail", noise_of(9), 0.5f, 0.25f},
        {"a block", noise_of(2048), 0.8f, 0.3f},
        {"not finite, too large", unusual, 2.0f, 1.0f},
        {"muted", noise_of(100), 0.0f, 0.0f},
    };
    const std::vector<float> following = noise_of(4096);
    // There are three kinds of next data: none, 2 samples, and 4096 samples.
    const Upcoming nexts[] = {
        {},
        {following.data(), 2},                // shorter than a line
        {following.data(), following.size()}  // longer than the distance read ahead
    };
    for (const auto& c : cases) {
        const Mixed expected = add_scaled_one_by_one(c.src, c.left, c.right);
        const Mixed alone = add_scaled(c.src, c.left, c.right, {});
        EXPECT_EQ(alone.mix, expected.mix) << c.name;
        EXPECT_EQ(alone.levels.peak, expected.levels.peak) << c.name;
        // Mix and peak must match the reference exactly; the sum of squares is allowed a relative
        // error of 1e-6.
        EXPECT_NEAR(alone.levels.sum_of_squares, expected.levels.sum_of_squares,
                    1e-6 * expected.levels.sum_of_squares)
            << c.name;
        // With any of the next-data kinds, every result must equal the run without one bit for
        // bit, the sum of squares included.
        for (const Upcoming& next : nexts) {
            const Mixed with_next = add_scaled(c.src, c.left, c.right, next);
            EXPECT_EQ(with_next.mix, alone.mix) << c.name;
            EXPECT_EQ(with_next.levels.peak, alone.levels.peak) << c.name;
            EXPECT_EQ(with_next.levels.sum_of_squares, alone.levels.sum_of_squares) << c.name;
        }
    }
}

}  // namespace
}  // namespace tarvio
