// StatusText: the words for a PortAudio callback's status flags ("output
// underflow", "output overflow", ...; several joined by ", "), built in a
// fixed buffer so that the render thread can log them without allocating.
//
// Threads: a plain value.
#pragma once

#include <array>
#include <cstddef>

namespace tarvio {

class StatusText {
  public:
    explicit StatusText(unsigned long flags) noexcept;
    const char* c_str() const noexcept { return text_.data(); }

  private:
    void append_(const char* word) noexcept;
    void append_raw_(const char* word) noexcept;

    std::array<char, 96> text_{};
    std::size_t length_ = 0;
};

}  // namespace tarvio
