// WavFileSink: a WAV file written through libsndfile as integer PCM of 16,
// 24 or 32 bits. It is opened as RF64 with automatic downgrade: a recording
// that stays below 4 GiB is closed as an ordinary RIFF/WAVE file, a longer
// one as RF64, so that no recording outgrows the 32-bit sizes of WAV.
//
// A write that fails part-way (a full disk) leaves the file position on the
// last whole frame, so a later write that succeeds stays frame-aligned. The
// header sizes are written when the file is closed.
//
// Threads: see RecordingSink.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "audio/recording/recording_sink.h"

struct sf_private_tag;

namespace tarvio {

class WavFileSink : public RecordingSink {
  public:
    /// Creates the file; null with `error` set when it cannot be created.
    static std::unique_ptr<WavFileSink> open(const std::filesystem::path& path, int channels,
                                             int sample_rate, int bits, std::string& error);
    ~WavFileSink() override;

    int bits() const override { return bits_; }
    WriteResult write(const std::uint8_t* bytes, std::size_t size) override;
    std::string close() override;

  private:
    WavFileSink(sf_private_tag* file, int channels, int bits);

    sf_private_tag* file_;
    const int bits_;
    const std::size_t frame_bytes_;
    long long frames_written_ = 0;
    bool misaligned_ = false;
};

}  // namespace tarvio
