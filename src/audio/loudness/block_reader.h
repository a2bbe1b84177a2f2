// BlockReader: a decoded file handed over block by block, for whoever reads
// a whole file once from start to end (the loudness analysis). Keeps the
// analysis apart from how a file is decoded.
//
// Threads: one thread at a time, the one that reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvio {

class BlockReader {
  public:
    virtual ~BlockReader() = default;
    virtual unsigned channels() const = 0;
    virtual unsigned long sample_rate() const = 0;
    /// The file's length in frames; 0 when it is not known ahead.
    virtual std::int64_t total_frames() const = 0;
    /// Reads up to `frames` interleaved frames into `out` (room for
    /// frames x channels()); 0 at the end. Throws std::runtime_error on a
    /// read error.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
};

}  // namespace tarvio
