// FrameSource: a decoder a FileReader pulls frames from, interleaved stereo
// at the engine's rate, from any frame on (seek is exact: the frames after a
// seek are those a decode from the start gives at that place).
//
// Threads: the reader's thread alone, except length(), length_final() and
// bytes_read(), which any thread may ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvio {

class FrameSource {
  public:
    virtual ~FrameSource() = default;

    /// Frames known so far; final once length_final() says so (a decoder
    /// that writes a cache knows its length only when it has finished).
    virtual std::int64_t length() const = 0;
    virtual bool length_final() const = 0;
    /// The rate of the file itself, for the deck's record.
    virtual int file_sample_rate() const = 0;
    virtual int file_channels() const = 0;
    /// Goes to `frame`; false on failure.
    virtual bool seek(std::int64_t frame) = 0;
    /// Up to `frames` frames from the current place into `out`; fewer at
    /// the end of what is known, 0 at the end or on failure (failed()).
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    /// The file could not be read any more (vanished, unreadable).
    virtual bool failed() const = 0;
    virtual std::string error() const = 0;
    /// Bytes taken from the disk so far.
    virtual std::uint64_t bytes_read() const = 0;
};

}  // namespace tarvio
