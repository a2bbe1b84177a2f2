// The engine's block operations and linear resampling.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/decoding/linear_resampler.h"
#include "audio/engine/audio_engine.h"

namespace tarvio {
namespace {

// Builds a block from interleaved samples with two channels by default, so a two-float vector is
// one stereo frame.
AudioBlock block_of(std::vector<float> samples, int channels = 2) {
    return AudioBlock{std::move(samples), channels};
}

// Each case holds blocks of one stereo frame each, and the expected left sample is tanh of the
// summed left samples: 0.8 + 0.8 = 1.6 gives 0.9217, 0.9 and -0.9 cancel to 0, and three 3.0s sum
// to 9, whose tanh is within 1e-4 of 1.0.
TEST(EngineBlocks, MixSumsThenAppliesTanhEvenToOneBlock) {
    // Mixing no blocks falls back to this length, so the empty mix below has 4 frames and 8 zero
    // samples.
    test::OfflineEngine engine(4);
    struct Case {
        std::vector<std::vector<float>> blocks;
        float expected;
    } cases[] = {
        {{{0.8f, 0.8f}, {0.8f, 0.8f}}, 0.9217f},  // tanh(1.6)
        {{{1.0f, 1.0f}}, 0.7616f},                // a lone full-scale block is shaped
        {{{0.5f, 0.5f}}, 0.4621f},
        {{{0.9f, 0.9f}, {-0.9f, -0.9f}}, 0.0f},
        {{{3.0f, 3.0f}, {3.0f, 3.0f}, {3.0f, 3.0f}}, 1.0f},  // never beyond full scale
    };
    for (const auto& c : cases) {
        std::vector<AudioBlock> blocks;
        for (const auto& b : c.blocks)
            blocks.push_back(block_of(b));
        AudioBlock mixed = engine.mix_audio(blocks);
        ASSERT_EQ(mixed.samples.size(), 2u);
        // The expected values are rounded to four places, hence the 1e-4 tolerance.
        EXPECT_NEAR(mixed.samples[0], c.expected, 1e-4);
        // The right channel is checked only for staying within full scale.
        EXPECT_LE(std::fabs(mixed.samples[1]), 1.0f);
    }
    AudioBlock empty = engine.mix_audio({});
    EXPECT_EQ(empty.frames(), 4u);
    EXPECT_EQ(empty.samples, std::vector<float>(8, 0.0f));
}

// The expected values show the second argument scaling left samples and the third scaling right
// ones: 1.0 becomes 0.25 on the left and 0.5 on the right, and -0.5 becomes -0.125.
TEST(EngineBlocks, VolumeAndBalanceScaleEachChannelOfStereoOnly) {
    AudioBlock out =
        AudioEngine::apply_volume_and_balance(block_of({1.0f, 1.0f, -0.5f, 0.5f}), 0.25f, 0.5f);
    EXPECT_EQ(out.samples, (std::vector<float>{0.25f, 0.5f, -0.125f, 0.25f}));
    AudioBlock mono = block_of({1.0f, 0.5f}, 1);
    // A one-channel block comes back unchanged even with both factors at zero.
    EXPECT_EQ(AudioEngine::apply_volume_and_balance(mono, 0.0f, 0.0f).samples, mono.samples);
    // Silence defaults to two channels, so 3 frames give 6 zeros; with one channel they give 3.
    AudioBlock silence = AudioEngine::create_silence(3);
    EXPECT_EQ(silence.samples, std::vector<float>(6, 0.0f));
    EXPECT_EQ(AudioEngine::create_silence(3, 1).samples.size(), 3u);
}

// Left holds i and right holds -i, so any interpolated frame can be checked against its exact
// fractional position.
std::vector<float> stereo_ramp(std::size_t frames) {
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = static_cast<float>(i);
        out[2 * i + 1] = -static_cast<float>(i);
    }
    return out;
}

// Output frames are the whole part of in * to / from: 100 * 48000 / 44100 = 108.8 gives 108, 1000
// * 44100 / 48000 = 918.75 gives 918, and 3 * 16000 / 96000 = 0.5 gives 0, an empty output.
TEST(Resample, LengthIsTheWholePartAndEndsMatch) {
    struct Case {
        std::size_t in;
        int from, to;
        std::size_t out;
    } cases[] = {
        {44100, 44100, 48000, 48000}, {100, 44100, 48000, 108}, {1000, 48000, 44100, 918},
        {1, 44100, 48000, 1},         {5, 48000, 48000, 5},     {3, 96000, 16000, 0},
    };
    for (const auto& c : cases) {
        auto input = stereo_ramp(c.in);
        auto out = AudioEngine::_resample(input, c.from, c.to);
        ASSERT_EQ(out.size(), c.out * 2) << c.in << " " << c.from << "->" << c.to;
        if (c.out == 0)
            continue;
        // The first output frame equals the first input frame exactly, and with more than one
        // output frame the last matches the last input too.
        EXPECT_EQ(out[0], input[0]);
        if (c.out > 1) {
            EXPECT_EQ(out[out.size() - 2], input[input.size() - 2]);
            EXPECT_EQ(out.back(), input.back());
        }
    }
}

TEST(Resample, InterpolatesLinearlyBetweenNeighbours) {
    // A ramp stays a ramp: output k lies at k * (L-1) / (M-1).
    const std::size_t in = 441, expected_out = 480;
    // 441 frames at 44100 to 48000 give exactly 480, with output k at k * 440 / 479, so k = 479
    // lands on input frame 440.
    auto out = AudioEngine::_resample(stereo_ramp(in), 44100, 48000);
    ASSERT_EQ(out.size(), expected_out * 2);
    for (std::size_t k = 0; k < expected_out; ++k) {
        double position = static_cast<double>(k) * (in - 1) / (expected_out - 1);
        EXPECT_NEAR(out[2 * k], position, 1e-3) << k;
        EXPECT_NEAR(out[2 * k + 1], -position, 1e-3) << k;
    }
}

// The start of the whole output is passed with every feed, so the resampler must place each
// piece's frames itself for the result to equal one call over all the input.
TEST(Resample, PieceByPieceEqualsWhole) {
    auto input = test::sine(10007, 997.0, 44100, 2, 0.9f);
    auto whole = AudioEngine::_resample(input, 44100, 48000);
    const std::uint64_t frames = input.size() / 2;
    const std::uint64_t out_frames = LinearResampler::output_length(frames, 44100, 48000);
    std::vector<float> pieces(out_frames * 2);
    LinearResampler resampler(frames, out_frames);
    // Pieces of uneven sizes, down to single frames.
    const std::size_t sizes[] = {1, 2, 777, 3, 4096};
    std::size_t done = 0;
    // One round of sizes covers 4879 frames; after two rounds 249 remain and are fed as 1, 2 and
    // then 777 clamped to 246.
    for (std::size_t i = 0; done < frames; ++i) {
        std::size_t n = std::min<std::size_t>(sizes[i % 5], frames - done);
        resampler.feed(input.data() + done * 2, n, pieces.data());
        done += n;
    }
    // Done once every input frame given at construction has been fed.
    EXPECT_TRUE(resampler.done());
    EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace tarvio
