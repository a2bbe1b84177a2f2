// RecordingSink: where a Recorder's converted samples go: a WAV file the
// program writes itself (WavFileSink) or the standard input of an ffmpeg
// encoder (EncoderSink). The bytes are interleaved little-endian signed
// integers of bits() bits, whole frames per call.
//
// Threads: write() and idle() on the recorder's writer thread only; close() on the
// control side once the writer has ended; abort() from any thread, also
// while write() is blocked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvio {

class RecordingSink {
  public:
    enum class Status {
        ok,
        broken_pipe,  // the encoder has gone: nothing more can be written
        failed,       // this write failed (a full disk, ...); later ones may work
    };
    struct WriteResult {
        Status status = Status::ok;
        std::size_t frames = 0;  // whole frames written, also when not ok
        std::string error;       // why, when not ok
    };

    virtual ~RecordingSink() = default;

    /// Sample width the sink takes: 16, 24 or 32.
    virtual int bits() const = 0;
    /// Writes `size` bytes of whole frames.
    virtual WriteResult write(const std::uint8_t* bytes, std::size_t size) = 0;
    /// Finishes the output (header sizes, or the encoder's end of input and
    /// exit). An error text, or empty when all went well.
    virtual std::string close() = 0;
    /// Makes a write that hangs return at once (an encoder is killed).
    virtual void abort() {}
    /// The writer has nothing to write for now (the WAV header catches up).
    virtual void idle() {}
};

}  // namespace tarvio
