// Float to integer sample conversion: scale, clip, truncate toward zero.
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decoding/pcm_conversion.h"

namespace tarvio {
namespace {

// One input sample with the integer each bit depth must turn it into.
struct ConversionCase {
    float sample;
    std::int32_t bits16, bits24, bits32;
};

TEST(PcmConversion, ScalesClipsAndTruncates) {
    // Full scale is asymmetric: +1.0 gives 2^(bits-1)-1 and -1.0 gives its negation, so only
    // inputs below -1 reach the most negative code. Trace 1/65536: at 16 bits 32767/65536 ≈
    // 0.49998 truncates to 0, and at 24 bits 8388607/65536 ≈ 127.99 truncates to 127. NaN gives 0
    // at every width.
    const ConversionCase cases[] = {
        {0.0f, 0, 0, 0},
        {1.0f, 32767, 8388607, 2147483647},
        {1.5f, 32767, 8388607, 2147483647},
        {-1.0f, -32767, -8388607, -2147483647},
        {-1.5f, -32768, -8388608, -2147483647 - 1},
        {0.5f, 16383, 4194303, 1073741823},      // x.5 truncated down
        {-0.5f, -16383, -4194303, -1073741823},  // and toward zero when negative
        {1.0f / 65536, 0, 127, 32767},
        {std::numeric_limits<float>::infinity(), 32767, 8388607, 2147483647},
        {-std::numeric_limits<float>::infinity(), -32768, -8388608, -2147483647 - 1},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(float_to_pcm_sample(c.sample, 16), c.bits16);
        EXPECT_EQ(float_to_pcm_sample(c.sample, 24), c.bits24);
        EXPECT_EQ(float_to_pcm_sample(c.sample, 32), c.bits32);
    }
}

TEST(PcmConversion, WritesLittleEndianBytesOfEachWidth) {
    const float in[] = {1.5f, -1.5f};
    struct WidthCase {
        int bits;
        std::vector<std::uint8_t> bytes;
    };
    // 1.5 clips to 32767 (0x7fff) and -1.5 clips to -32768 (0x8000), each written low byte first;
    // the wider widths extend the same pattern.
    const WidthCase cases[] = {
        {16, {0xff, 0x7f, 0x00, 0x80}},
        {24, {0xff, 0xff, 0x7f, 0x00, 0x00, 0x80}},
        {32, {0xff, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        // Checks that the buffer, sized from the expected bytes, holds exactly two samples of this
        // width before converting into it.
        ASSERT_EQ(pcm_bytes_per_sample(c.bits) * 2, c.bytes.size());
        std::vector<std::uint8_t> out(c.bytes.size());
        convert_float_to_pcm(in, 2, c.bits, out.data());
        EXPECT_EQ(out, c.bytes);
    }
}

}  // namespace
}  // namespace tarvio
