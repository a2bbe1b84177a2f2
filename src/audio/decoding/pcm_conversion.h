// Sample conversion between the engine's 32-bit float samples and the signed
// little-endian integers written to WAV files, fed to ffmpeg and read back
// from it. Each sample
// is multiplied by the largest positive value of the target width, clipped
// to that width's range and truncated toward zero; the arithmetic is done in
// double precision so that every width's range is held exactly (+1.0 and
// above give the largest value, -1.0 gives its negation, not the minimum).
//
// Threads: pure functions, callable from any thread; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvio {

/// Bytes of one sample at `bits` (16, 24 or 32); 0 for any other width.
std::size_t pcm_bytes_per_sample(int bits) noexcept;

/// One float sample as a signed integer of `bits` (16, 24 or 32): scaled,
/// clipped and truncated toward zero. NaN gives 0.
std::int32_t float_to_pcm_sample(float sample, int bits) noexcept;

/// Converts `count` samples (interleaved frames) to little-endian signed
/// integers of `bits`, writing count * pcm_bytes_per_sample(bits) bytes.
void convert_float_to_pcm(const float* in, std::size_t count, int bits, std::uint8_t* out) noexcept;

/// Converts `count` signed 16-bit little-endian samples to floats, each
/// divided by 32768 (so -32768 gives -1.0 and 32767 just under 1.0).
void convert_s16le_to_float(const unsigned char* bytes, std::size_t count, float* out) noexcept;

}  // namespace tarvio
