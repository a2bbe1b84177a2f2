// SndfileBlockReader: a BlockReader on libsndfile, for the files it reads
// itself (WAV, FLAC, Ogg, MP3, ...), at the file's own rate and channels.
//
// Threads: one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "audio/loudness/block_reader.h"

struct sf_private_tag;

namespace tarvio {

class SndfileBlockReader : public BlockReader {
  public:
    /// Opens the file; null when libsndfile cannot read it.
    static std::unique_ptr<SndfileBlockReader> open(const std::string& path);
    ~SndfileBlockReader() override;

    unsigned channels() const override { return channels_; }
    unsigned long sample_rate() const override { return sample_rate_; }
    std::int64_t total_frames() const override { return total_frames_; }
    std::size_t read(float* out, std::size_t frames) override;

  private:
    SndfileBlockReader(sf_private_tag* file, unsigned channels, unsigned long sample_rate,
                       std::int64_t total_frames);

    sf_private_tag* file_;
    unsigned channels_;
    unsigned long sample_rate_;
    std::int64_t total_frames_;
};

}  // namespace tarvio
