// The master output's sample-rate converter, driven offline: a fake inner
// render makes a 1 kHz tone (left louder than right) at the engine's rate,
// the test asks for device-rate frames in calls of every size and measures
// what comes out: its frequency by counting zero crossings, its level as
// RMS, silence where the inner render failed. This binary replaces the C
// allocator (support/malloc_counter) to prove that rendering touches no
// heap, libsamplerate's included.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/engine/output_stream.h"
#include "audio/engine/rate_converter.h"
#include "audio/engine/tone_measure.h"
#include "support/malloc_counter.h"

namespace tarvio {
namespace {

using test::measure;
using test::ToneMeasure;

// The converter must ask the inner render for blocks of exactly this many frames; ToneRender
// counts any other size as wrong.
constexpr int kBlock = 512;
constexpr unsigned long kMaxFrames = 2048;  // the largest call the tests make
// The expected RMS values are amplitude / √2, which is about 0.354 on the left and 0.177 on the
// right.
constexpr double kTone = 1000.0;
constexpr float kLeftAmplitude = 0.5f;
constexpr float kRightAmplitude = 0.25f;
// The filter's start-up, left out of every measurement.
constexpr double kSettleSeconds = 0.1;

/// The inner render: a continuous tone at `rate`, counting its blocks.
/// Blocks from `throw_from` to `throw_to` (exclusive) throw; block
/// `poison_block` is full of NaN and infinities.
struct ToneRender {
    // The sample rate the tone is generated at, which should match the converter's source rate.
    int rate = 44100;
    // The number of calls so far, which is also the index the next call gets.
    long blocks = 0;
    // Calls whose frame count is not kBlock, or whose time info is not null.
    long wrong_sizes = 0;
    // The -1 defaults make the throw range empty, since block >= -1 && block < -1 is never true.
    long throw_from = -1;
    long throw_to = -1;
    // At -1 no block is poisoned, because block indexes start at 0.
    long poison_block = -1;
    // Every nonzero status seen, ORed together; status_calls counts the calls that carried one.
    PaStreamCallbackFlags status_seen = 0;
    long status_calls = 0;
    // The absolute frame position, carried across blocks so the phase stays continuous.
    long frame = 0;

    void operator()(float* out, unsigned long frames, const PaStreamCallbackTimeInfo* time_info,
                    PaStreamCallbackFlags status) {
        const long block = blocks++;
        if (frames != kBlock || time_info != nullptr)
            ++wrong_sizes;
        if (status != 0) {
            status_seen |= status;
            ++status_calls;
        }
        // A throwing block still advances frame, so the tone resumes in phase as if the block had
        // played.
        if (block >= throw_from && block < throw_to) {
            frame += static_cast<long>(frames);
            throw std::runtime_error("deck failed");
        }
        for (unsigned long i = 0; i < frames; ++i, ++frame) {
            const double phase = 2.0 * std::numbers::pi * kTone * frame / rate;
            const auto s = static_cast<float>(std::sin(phase));
            out[2 * i] = kLeftAmplitude * s;
            out[2 * i + 1] = kRightAmplitude * s;
        }
        // Poisoning overwrites the tone after it is written, cycling NaN, +inf and -inf by sample
        // index mod 3.
        if (block == poison_block)
            for (unsigned long i = 0; i < frames * 2; ++i)
                out[i] = i % 3 == 0   ? std::numeric_limits<float>::quiet_NaN()
                         : i % 3 == 1 ? std::numeric_limits<float>::infinity()
                                      : -std::numeric_limits<float>::infinity();
    }
};

/// A RenderFunction that calls `tone` (kept by the test, to be inspected).
RenderFunction render_of(ToneRender& tone) {
    // Captures tone by reference, so tone must outlive the converter and every copy of this
    // function.
    return [&tone](float* out, unsigned long frames, const PaStreamCallbackTimeInfo* time_info,
                   PaStreamCallbackFlags status) { tone(out, frames, time_info, status); };
}

/// Asks `converter` for `total` frames in calls whose sizes cycle through
/// `sizes`; returns the interleaved output.
std::vector<float> pull(RateConverter& converter, long total, const std::vector<long>& sizes) {
    // Prefilled with 123.0 so any sample the converter fails to write stands out from both tone
    // and silence.
    std::vector<float> out(static_cast<std::size_t>(total) * 2, 123.0f);  // garbage to overwrite
    long done = 0;
    for (std::size_t call = 0; done < total; ++call) {
        // Call sizes cycle through the list, and the last call is cut to the frames that remain.
        const long n = std::min(sizes[call % sizes.size()], total - done);
        converter.render(out.data() + done * 2, static_cast<unsigned long>(n), nullptr, 0);
        done += n;
    }
    return out;
}

// Frequency must be within 1 Hz. Left RMS must be about 0.354 ± 0.01, and right RMS about 0.177 ±
// 0.005.
void expect_tone(const ToneMeasure& m) {
    EXPECT_NEAR(m.frequency, kTone, 1.0);
    EXPECT_NEAR(m.left_rms, kLeftAmplitude / std::numbers::sqrt2, 0.01);
    EXPECT_NEAR(m.right_rms, kRightAmplitude / std::numbers::sqrt2, 0.005);
}

// The largest absolute sample over frames [first, last), both channels.
float peak(const std::vector<float>& out, long first, long last) {
    float p = 0.0f;
    for (long i = first * 2; i < last * 2; ++i)
        p = std::max(p, std::fabs(out[i]));
    return p;
}

struct RatePair {
    int source;
    int device;
    RateConverter::Quality quality;
};

// Gives names such as "44100_to_48000_fastest". Any quality other than fastest is labelled medium.
std::string name_of(const testing::TestParamInfo<RatePair>& info) {
    return std::to_string(info.param.source) + "_to_" + std::to_string(info.param.device) +
           (info.param.quality == RateConverter::Quality::fastest ? "_fastest" : "_medium");
}

class RateConverterPairs : public testing::TestWithParam<RatePair> {};

TEST_P(RateConverterPairs, KeepsTheToneAndPullsWholeBlocksAsNeeded) {
    const RatePair pair = GetParam();
    ToneRender tone;
    tone.rate = pair.source;
    RateConverter converter(render_of(tone), pair.source, pair.device, kBlock, pair.quality);
    constexpr double kSeconds = 3.0;
    // Three seconds at the device rate, for example 144000 frames at 48000 Hz.
    const long total = std::lround(kSeconds * pair.device);
    const auto out = pull(converter, total, {1, 7, kBlock, 2048, 300, 2047});

    // The first 0.1 s, where the filter settles, is left out.
    expect_tone(measure(out, std::lround(kSettleSeconds * pair.device), total, pair.device));
    EXPECT_EQ(tone.wrong_sizes, 0);
    // Input enough for the output, plus what the filter reads ahead.
    const double needed = kSeconds * pair.source / kBlock;
    EXPECT_GE(tone.blocks, static_cast<long>(needed));
    EXPECT_LE(tone.blocks, static_cast<long>(needed) + 2);
}

INSTANTIATE_TEST_SUITE_P(RatePairs, RateConverterPairs,
                         testing::Values(RatePair{44100, 48000, RateConverter::Quality::fastest},
                                         RatePair{48000, 44100, RateConverter::Quality::fastest},
                                         RatePair{22050, 48000, RateConverter::Quality::fastest},
                                         RatePair{96000, 44100, RateConverter::Quality::fastest},
                                         RatePair{44100, 48000, RateConverter::Quality::medium},
                                         RatePair{96000, 44100, RateConverter::Quality::medium}),
                         name_of);

// Each call size runs alone for one second at 48000 Hz, from a single frame up to kMaxFrames.
TEST(RateConverter, FillsCallsOfAnySizeExactly) {
    for (long size : {1L, 7L, static_cast<long>(kBlock), static_cast<long>(kMaxFrames)}) {
        SCOPED_TRACE("frames per call " + std::to_string(size));
        ToneRender tone;
        RateConverter converter(render_of(tone), 44100, 48000, kBlock);
        const long total = 48000;
        const auto out = pull(converter, total, {size});
        expect_tone(measure(out, std::lround(kSettleSeconds * 48000), total, 48000));
        EXPECT_EQ(tone.wrong_sizes, 0);
    }
}

TEST(RateConverter, AThrowingInnerRenderCostsASilentStretchThenTheToneComesBack) {
    ToneRender tone;
    tone.throw_from = 40;  // about 0.46 s in at 44100 Hz
    tone.throw_to = 50;    // ten blocks, 116 ms
    RateConverter converter(render_of(tone), 44100, 48000, kBlock);
    const long total = 2 * 48000;
    const auto out = pull(converter, total, {300, 7, 2048});

    // Blocks 40 to 49 all threw, and each is counted once.
    EXPECT_EQ(converter.failed_blocks(), 10u);
    // Well inside the failed blocks (the filter blurs their edges): silence.
    const long silent_from = std::lround((40.5 * kBlock / 44100.0 + 0.01) * 48000);
    const long silent_to = std::lround((50.0 * kBlock / 44100.0 - 0.01) * 48000);
    EXPECT_EQ(peak(out, silent_from, silent_to), 0.0f);
    // The tone before and, from the next block on, after.
    expect_tone(measure(out, std::lround(kSettleSeconds * 48000), silent_from - 2400, 48000));
    expect_tone(measure(out, silent_to + 4800, total, 48000));
}

TEST(RateConverter, NonFiniteSamplesBecomeSilenceAndTheToneGoesOn) {
    ToneRender tone;
    tone.poison_block = 30;
    RateConverter converter(render_of(tone), 44100, 48000, kBlock);
    const long total = 2 * 48000;
    const auto out = pull(converter, total, {kBlock});

    // No NaN or infinity may reach the output anywhere.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::isfinite(s); }));
    // Block 30 spans 0.3483 s to 0.3599 s of source time. Trimming 5 ms from each end leaves
    // output frames 16958 to 17036.
    const long bad_from = std::lround((30.0 * kBlock / 44100.0 + 0.005) * 48000);
    const long bad_to = std::lround((31.0 * kBlock / 44100.0 - 0.005) * 48000);
    EXPECT_EQ(peak(out, bad_from, bad_to), 0.0f);
    expect_tone(measure(out, bad_to + 4800, total, 48000));
}

// The underflow flag given with the first call must reach exactly one inner block and not be
// repeated. The later 2048-frame call forces further blocks, which arrive with status 0.
TEST(RateConverter, PassesEachStatusFlagToTheInnerRenderOnce) {
    ToneRender tone;
    RateConverter converter(render_of(tone), 44100, 48000, kBlock);
    std::vector<float> out(kMaxFrames * 2);
    converter.render(out.data(), 1, nullptr, paOutputUnderflow);
    converter.render(out.data(), 1, nullptr, 0);
    converter.render(out.data(), kMaxFrames, nullptr, 0);
    EXPECT_EQ(tone.status_seen, static_cast<PaStreamCallbackFlags>(paOutputUnderflow));
    EXPECT_EQ(tone.status_calls, 1);
    EXPECT_GT(tone.blocks, 1);
}

// wrap shares ownership of the converter. While the returned RenderFunction exists the converter
// lives, and dropping it frees the converter.
TEST(RateConverter, WrapKeepsTheConverterAliveInTheRenderFunction) {
    ToneRender tone;
    tone.rate = 48000;
    auto converter = std::make_shared<RateConverter>(render_of(tone), 48000, 44100, kBlock);
    std::weak_ptr<RateConverter> watch = converter;
    RenderFunction render = RateConverter::wrap(std::move(converter));
    std::vector<float> out(44100 * 2);
    // 100 calls of 441 frames give one second at 44100 Hz, converted from a 48000 Hz source.
    for (long done = 0; done < 44100; done += 441)
        render(out.data() + done * 2, 441, nullptr, 0);
    expect_tone(measure(out, 4410, 44100, 44100));
    EXPECT_FALSE(watch.expired());
    render = nullptr;
    EXPECT_TRUE(watch.expired());
    // Wrapping a null converter throws at once rather than failing later in the callback.
    EXPECT_THROW(RateConverter::wrap(nullptr), std::invalid_argument);
}

TEST(RateConverter, RefusesWhatItCannotConvert) {
    struct Case {
        int source;
        int device;
        int block;
        bool with_render;
        const char* text;
    };
    // The cases are zero, negative and extreme rate pairs (1000 to 384000 is refused), a zero
    // block, and an empty render. Each must throw AudioStreamError with the given text.
    const Case cases[] = {
        {0, 48000, kBlock, true, "ratio"},      {44100, 0, kBlock, true, "ratio"},
        {-44100, 48000, kBlock, true, "ratio"}, {1000, 384000, kBlock, true, "ratio"},
        {44100, 48000, 0, true, "empty block"}, {44100, 48000, kBlock, false, "no render"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " -> " + std::to_string(c.device));
        ToneRender tone;
        try {
            RateConverter converter(c.with_render ? render_of(tone) : RenderFunction{}, c.source,
                                    c.device, c.block);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "no error";
        } catch (const AudioStreamError& e) {
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
    }
}

// Only the thread that switched counting on is counted: its malloc, realloc and free make 3 calls.
// The malloc and free on the main thread must not count.
TEST(MallocCounter, CountsOnlyOnThreadsThatSwitchedItOn) {
    const long before = test::counted_malloc_calls();
    void* volatile elsewhere = std::malloc(16);  // volatile: the pair may not be elided
    std::free(elsewhere);
    std::thread([] {
        test::count_malloc_calls_on_this_thread(true);
        void* volatile p = std::malloc(32);
        p = std::realloc(p, 64);
        std::free(p);
        test::count_malloc_calls_on_this_thread(false);
    }).join();
    EXPECT_EQ(test::counted_malloc_calls() - before, 3);
}

// The converter is built before counting starts. After that, 500 calls of mixed sizes, with a
// poisoned block and one underflow flag, must allocate nothing on this thread.
TEST(RateConverter, RenderingTouchesNoHeapFromTheFirstCallOn) {
    for (const RatePair& pair : {RatePair{44100, 48000, RateConverter::Quality::fastest},
                                 RatePair{96000, 44100, RateConverter::Quality::medium}}) {
        ToneRender tone;
        tone.rate = pair.source;
        tone.poison_block = 20;
        RateConverter converter(render_of(tone), pair.source, pair.device, kBlock, pair.quality);
        std::vector<float> out(kMaxFrames * 2);
        const std::vector<unsigned long> sizes{1, 7, kBlock, kMaxFrames, 300};
        const long before = test::counted_malloc_calls();
        test::count_malloc_calls_on_this_thread(true);
        for (int call = 0; call < 500; ++call)
            converter.render(out.data(), sizes[call % sizes.size()], nullptr,
                             call == 3 ? paOutputUnderflow : 0);
        test::count_malloc_calls_on_this_thread(false);
        // {pair, 0} builds a TestParamInfo so the failure message names the rate pair.
        EXPECT_EQ(test::counted_malloc_calls() - before, 0) << name_of({pair, 0});
    }
}

}  // namespace
}  // namespace tarvio
