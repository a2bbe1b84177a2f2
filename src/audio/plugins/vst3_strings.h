// Vst3Strings: conversions between the SDK's UTF-16 strings (String128,
// TChar*) and the UTF-8 text the rest of the program uses.
//
// Threads: any thread; no shared state.
#pragma once

#include <cstddef>
#include <string>

#include <pluginterfaces/vst/vsttypes.h>

namespace tarvio {

class Vst3Strings {
  public:
    /// UTF-8 of a zero-terminated UTF-16 text of at most `capacity` units.
    static std::string to_utf8(const Steinberg::Vst::TChar* text, std::size_t capacity);
    /// Writes `text` as zero-terminated UTF-16 into `out` (cut to fit).
    static void to_utf16(const std::string& text, Steinberg::Vst::TChar* out, std::size_t capacity);
    /// A text of a fixed-size char field that may lack its terminating zero.
    static std::string from_field(const char* field, std::size_t capacity);
};

}  // namespace tarvio
