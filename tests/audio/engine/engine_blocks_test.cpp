// The engine's block operations and linear resampling.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/decoding/linear_resampler.h"
#include "audio/engine/audio_engine.h"
#include "audio/realtime/block_math.h"

namespace tarvio {
namespace {

// Wraps interleaved samples in an AudioBlock. The default of two channels makes a two-sample
// vector one stereo frame.
AudioBlock block_of(std::vector<float> samples, int channels = 2) {
    return AudioBlock{std::move(samples), channels};
}

// mix_audio adds the blocks sample by sample and then applies tanh, so even a single block is
// shaped. Two blocks of 0.8 sum to 1.6, which gives 0.9217. Opposite blocks cancel to 0. Three
// blocks of 3.0 sum to 9, which lands within 1e-4 of 1.0.
TEST(EngineBlocks, MixSumsThenAppliesTanhEvenToOneBlock) {
    // The argument sets the frame count of the silence returned for an empty mix, which is checked
    // at the end as 4 frames.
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
        EXPECT_NEAR(mixed.samples[0], c.expected, 1e-4);
        // The right channel is only required to stay within full scale.
        EXPECT_LE(std::fabs(mixed.samples[1]), 1.0f);
    }
    // With no blocks the result is silence of the engine's length: 4 stereo frames, which is 8
    // zeros.
    AudioBlock empty = engine.mix_audio({});
    EXPECT_EQ(empty.frames(), 4u);
    EXPECT_EQ(empty.samples, std::vector<float>(8, 0.0f));
}

// The soft clip's tanh against the library's, in double precision, over
// the whole float range: every 257th bit pattern (about sixteen million
// values, both signs, every exponent), through the block function the
// render path uses, plus the values where a simple form goes wrong.
TEST(EngineBlocks, SoftClipStaysWithinAMillionthOfTanhOverEveryFloat) {
    // The buffer is reused: it is filled up to 4096 values, checked, then cleared by check.
    std::vector<float> block;
    block.reserve(4096);
    double worst = 0.0;
    float worst_at = 0.0f;
    // Clipping a copy leaves block holding the inputs, so each output is compared with the
    // double-precision tanh of its own input. The largest error is kept together with the input
    // that caused it.
    auto check = [&] {
        std::vector<float> clipped = block;
        AudioEngine::soft_clip(clipped.data(), clipped.size());
        for (std::size_t i = 0; i < block.size(); ++i) {
            const double error = std::fabs(clipped[i] - std::tanh(static_cast<double>(block[i])));
            if (!(error <= worst)) {
                worst = error;
                worst_at = block[i];
            }
        }
        block.clear();
    };
    // This list holds the infinities, because the bit-pattern loop skips them. Their expected
    // results are tanh(±inf) = ±1.
    const float special[] = {0.0f,
                             -0.0f,
                             0.0004f,
                             -0.0004f,
                             7.905311f,
                             -7.905311f,
                             std::numeric_limits<float>::denorm_min(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    // These values are checked first, as a short block of their own.
    block.assign(std::begin(special), std::end(special));
    check();
    // A 64-bit counter is needed here. A 32-bit one would wrap past 2^32 and never meet the bound.
    // Stepping by 257 visits about 16.7 million patterns.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 257) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float x;
        // memcpy reinterprets the bits as a float without breaking aliasing rules.
        std::memcpy(&x, &pattern, sizeof x);
        // NaN and the infinities are skipped here. The infinities are covered by the special list,
        // and NaN is tested on its own below.
        if (!std::isfinite(x))
            continue;
        block.push_back(x);
        if (block.size() == 4096)
            check();
    }
    // Flushes the last partial block, which holds fewer than 4096 values.
    check();
    EXPECT_LT(worst, 1e-6) << "at " << worst_at;

    // A NaN input must come out as exactly 0, not propagate.
    std::vector<float> not_a_number{std::numeric_limits<float>::quiet_NaN()};
    AudioEngine::soft_clip(not_a_number.data(), 1);
    EXPECT_EQ(not_a_number[0], 0.0f);
}

// With volume 0.25 and balance 0.5 the expected values show left scaled by 0.25 and right by 0.5.
// So 1 becomes 0.25 on the left and 0.5 on the right, and -0.5 on the left becomes -0.125.
TEST(EngineBlocks, VolumeAndBalanceScaleEachChannelOfStereoOnly) {
    AudioBlock out =
        AudioEngine::apply_volume_and_balance(block_of({1.0f, 1.0f, -0.5f, 0.5f}), 0.25f, 0.5f);
    EXPECT_EQ(out.samples, (std::vector<float>{0.25f, 0.5f, -0.125f, 0.25f}));
    AudioBlock mono = block_of({1.0f, 0.5f}, 1);
    // A mono block comes back unchanged even at volume 0, because only stereo blocks are scaled.
    EXPECT_EQ(AudioEngine::apply_volume_and_balance(mono, 0.0f, 0.0f).samples, mono.samples);
    // Three frames default to stereo, giving 6 zeros. With one channel they give 3.
    AudioBlock silence = AudioEngine::create_silence(3);
    EXPECT_EQ(silence.samples, std::vector<float>(6, 0.0f));
    EXPECT_EQ(AudioEngine::create_silence(3, 1).samples.size(), 3u);
}

// Left holds the frame index and right its negative, so every output value tells which input
// position it was read from.
std::vector<float> stereo_ramp(std::size_t frames) {
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = static_cast<float>(i);
        out[2 * i + 1] = -static_cast<float>(i);
    }
    return out;
}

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
        // The first output frame equals the first input frame. When there is more than one output
        // frame, the last one equals the last input frame as well, so both ends are pinned.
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
    // 441 frames become 480, so output frame k reads input position k × 440 / 479. For example, k
    // = 479 lands exactly on input frame 440.
    auto out = AudioEngine::_resample(stereo_ramp(in), 44100, 48000);
    ASSERT_EQ(out.size(), expected_out * 2);
    for (std::size_t k = 0; k < expected_out; ++k) {
        double position = static_cast<double>(k) * (in - 1) / (expected_out - 1);
        EXPECT_NEAR(out[2 * k], position, 1e-3) << k;
        EXPECT_NEAR(out[2 * k + 1], -position, 1e-3) << k;
    }
}

TEST(Resample, PieceByPieceEqualsWhole) {
    // 10007 stereo frames of a 997 Hz sine, chosen so the piece sizes do not divide the input
    // evenly.
    auto input = test::sine(10007, 997.0, 44100, 2, 0.9f);
    auto whole = AudioEngine::_resample(input, 44100, 48000);
    const std::uint64_t frames = input.size() / 2;
    // The resampler is told both totals up front, so its step is the same as in the whole-buffer
    // call.
    const std::uint64_t out_frames = LinearResampler::output_length(frames, 44100, 48000);
    std::vector<float> pieces(out_frames * 2);
    LinearResampler resampler(frames, out_frames);
    // Pieces of uneven sizes, down to single frames.
    const std::size_t sizes[] = {1, 2, 777, 3, 4096};
    std::size_t done = 0;
    // Sizes cycle through 1, 2, 777, 3 and 4096, and the last piece is cut to what remains.
    for (std::size_t i = 0; done < frames; ++i) {
        std::size_t n = std::min<std::size_t>(sizes[i % 5], frames - done);
        // Every call gets the base of pieces, so the resampler itself must track where its next
        // output frame goes.
        resampler.feed(input.data() + done * 2, n, pieces.data());
        done += n;
    }
    // done() holds only after every input frame has been fed.
    EXPECT_TRUE(resampler.done());
    // The test requires exact equality, not closeness: splitting the input may not change a single
    // sample.
    EXPECT_EQ(pieces, whole);
}

}  // namespace
}  // namespace tarvio
