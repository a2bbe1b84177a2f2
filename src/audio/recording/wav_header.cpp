/*
 * Turns a WavHeader into the 44-byte little-endian layout and reads one back. Parsing refuses
 * anything that is not exactly that layout with a known sample width and a block align equal to
 * channels times bytes per sample.
 */
#include "audio/recording/wav_header.h"

#include <cstring>

namespace tarvio {

namespace {

// Low byte first: 0x1234 is stored as 0x34 then 0x12.
void put_le16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t le32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

std::uint16_t le16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}

}  // namespace

void put_le32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, WavHeader::SIZE> WavHeader::bytes() const {
    std::array<std::uint8_t, SIZE> out{};
    // Block align is bytes per frame, e.g. 4 for 2 channels of 16 bits, which makes the byte rate
    // at 44100 Hz 176400.
    const auto align = static_cast<std::uint16_t>(frame_bytes());
    std::memcpy(out.data(), "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes, that is 36 header bytes plus the
    // data; 1000 data bytes give 1036.
    put_le32(out.data() + 4, static_cast<std::uint32_t>(SIZE - 8 + data_bytes));
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    put_le32(out.data() + 16, 16);
    put_le16(out.data() + 20, 1);  // integer PCM
    put_le16(out.data() + 22, static_cast<std::uint16_t>(channels));
    put_le32(out.data() + 24, static_cast<std::uint32_t>(sample_rate));
    put_le32(out.data() + 28, static_cast<std::uint32_t>(sample_rate) * align);
    put_le16(out.data() + 32, align);
    put_le16(out.data() + 34, static_cast<std::uint16_t>(bits));
    std::memcpy(out.data() + 36, "data", 4);
    put_le32(out.data() + 40, data_bytes);
    return out;
}

std::optional<WavHeader> WavHeader::parse(const std::uint8_t* bytes, std::size_t size) {
    // Short input is refused before any byte compare touches it, and the fixed fields are checked
    // before any value is read.
    if (size < SIZE || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVEfmt ", 8) != 0 || le32(bytes + 16) != 16 ||
        le16(bytes + 20) != 1 || std::memcmp(bytes + 36, "data", 4) != 0) {
        return std::nullopt;
    }
    WavHeader header;
    header.channels = le16(bytes + 22);
    header.sample_rate = static_cast<int>(le32(bytes + 24));
    header.bits = le16(bytes + 34);
    // riff_bytes is kept as read so a caller can compare it; bytes() never uses it.
    header.riff_bytes = le32(bytes + 4);
    header.data_bytes = le32(bytes + 40);
    const bool known_bits =
        header.bits == 8 || header.bits == 16 || header.bits == 24 || header.bits == 32;
    // A block align that disagrees with the channels and width is refused, and with at least one
    // channel and 8 bits, frame_bytes() is never zero for an accepted header.
    if (!known_bits || header.channels < 1 || header.sample_rate < 1 ||
        le16(bytes + 32) != header.frame_bytes()) {
        return std::nullopt;
    }
    return header;
}

}  // namespace tarvio
