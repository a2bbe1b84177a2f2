// WavHeader: the 44-byte header of a plain RIFF/WAVE file of integer PCM:
// "RIFF" and its size, "WAVE", a 16-byte fmt chunk with format tag 1, then
// "data" and its size, the samples following at once. Builds the header and
// reads one back; the recorder's WAV writer and the repair of a header left
// behind by a program that did not finish its file both use it.
//
// Threads: plain values and pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvio {

struct WavHeader {
    static constexpr std::size_t SIZE = 44;
    /// The largest data size the 32-bit RIFF size can describe.
    static constexpr std::uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (SIZE - 8);

    int channels = 2;
    int sample_rate = 44100;
    int bits = 16;
    /// Bytes of samples in the data chunk.
    std::uint32_t data_bytes = 0;
    /// The RIFF size as read (the header's own one is SIZE - 8 + data_bytes).
    std::uint32_t riff_bytes = 0;

    std::size_t frame_bytes() const {
        return static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
    }
    /// The header's bytes, with the RIFF size that belongs to data_bytes.
    std::array<std::uint8_t, SIZE> bytes() const;
    /// A header in this program's form (the plain layout above, PCM of 8,
    /// 16, 24 or 32 bits, one or more channels); nothing for other files.
    static std::optional<WavHeader> parse(const std::uint8_t* bytes, std::size_t size);
};

/// Writes a 32-bit value little-endian at `out`.
void put_le32(std::uint8_t* out, std::uint32_t value);

}  // namespace tarvio
