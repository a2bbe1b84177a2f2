/*
 * Converts between UTF-16 and UTF-8 by hand. Surrogate pairs are joined or split, and a lone
 * surrogate or an undecodable lead byte becomes U+FFFD. from_field reads fixed char fields that
 * need not end in a zero.
 */
#include "audio/plugins/vst3_strings.h"

#include <cstdint>
#include <cstring>

namespace tarvio {

std::string Vst3Strings::to_utf8(const Steinberg::Vst::TChar* text, std::size_t capacity) {
    std::string out;
    if (text == nullptr)
        return out;
    // Stops at the first zero unit or after `capacity` units, whichever comes first.
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < capacity) {
            const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Example: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both
                // units are consumed.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // The following unit is not consumed, so it is read on its own in the next pass.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Encodes 1 to 4 bytes by range; for example 0x1F600 becomes F0 9F 98 80.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void Vst3Strings::to_utf16(const std::string& text, Steinberg::Vst::TChar* out,
                           std::size_t capacity) {
    // With no room at all, nothing is written, not even the terminator.
    if (capacity == 0)
        return;
    std::size_t n = 0;
    auto put = [&](std::uint32_t unit) {
        // Always keeps the last slot free for the terminator; once full, further units are
        // dropped.
        if (n + 1 < capacity)
            out[n++] = static_cast<Steinberg::Vst::TChar>(unit);
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        std::uint32_t c = 0xFFFD;
        // Any other lead byte, or one whose sequence would run past the end, yields U+FFFD and
        // advances by one byte.
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b >> 5) == 0x6 && i + 1 < text.size()) {
            c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
            len = 2;
        } else if ((b >> 4) == 0xE && i + 2 < text.size()) {
            c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
            len = 3;
        } else if ((b >> 3) == 0x1E && i + 3 < text.size()) {
            c = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) |
                (text[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        if (c >= 0x10000) {
            // Writes a pair only if both units and the terminator fit, so a pair is never cut in
            // half.
            if (n + 2 >= capacity)
                break;
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    out[n] = 0;
}

std::string Vst3Strings::from_field(const char* field, std::size_t capacity) {
    // strnlen stops at `capacity`, so a field without a zero yields all of its bytes.
    return std::string(field, strnlen(field, capacity));
}

}  // namespace tarvio
