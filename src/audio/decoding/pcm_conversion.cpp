/*
 * Converts engine floats to little-endian signed PCM of 16, 24 or 32 bits, and 16-bit
 * little-endian PCM back to floats.
 */
#include "audio/decoding/pcm_conversion.h"

#include <cmath>

namespace tarvio {

std::size_t pcm_bytes_per_sample(int bits) noexcept {
    switch (bits) {
        case 16:
            return 2;
        case 24:
            return 3;
        case 32:
            return 4;
        default:
            return 0;
    }
}

std::int32_t float_to_pcm_sample(float sample, int bits) noexcept {
    // Example at 24 bits: max 8388607, min -8388608; 0.5 scales to 4194303.5 and truncates to
    // 4194303, and 1.5 clips to 8388607.
    const double max_value = static_cast<double>((std::int64_t{1} << (bits - 1)) - 1);
    const double min_value = -max_value - 1.0;
    const double scaled = static_cast<double>(sample) * max_value;
    if (std::isnan(scaled))
        return 0;
    if (scaled >= max_value)
        return static_cast<std::int32_t>(max_value);
    if (scaled <= min_value)
        return static_cast<std::int32_t>(min_value);
    return static_cast<std::int32_t>(scaled);  // truncates toward zero
}

void convert_float_to_pcm(const float* in, std::size_t count, int bits,
                          std::uint8_t* out) noexcept {
    const std::size_t width = pcm_bytes_per_sample(bits);
    // Any other width writes nothing.
    if (width == 0)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        // The cast to unsigned keeps the two's-complement bits, so the low `width` bytes of a
        // negative sample are its encoding; for 24 bits the top byte is dropped.
        const auto value = static_cast<std::uint32_t>(float_to_pcm_sample(in[i], bits));
        for (std::size_t b = 0; b < width; ++b)
            *out++ = static_cast<std::uint8_t>(value >> (8 * b));
    }
}

void convert_s16le_to_float(const unsigned char* bytes, std::size_t count, float* out) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const auto value = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        out[i] = static_cast<float>(value) / 32768.0f;
    }
}

}  // namespace tarvio
