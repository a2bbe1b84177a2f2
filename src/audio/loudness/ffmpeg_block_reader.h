// FfmpegBlockReader: a BlockReader on the ffmpeg program, for the files
// libsndfile does not read (AAC, M4A, WMA, ...): ffmpeg decodes the file to
// stereo 32-bit float at a fixed rate on its standard output, which is read
// block by block. The length is not known ahead (total_frames() is 0).
//
// Threads: one thread at a time (the loudness worker).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/loudness/block_reader.h"

namespace tarvio {

class ChildProcess;

class FfmpegBlockReader : public BlockReader {
  public:
    static constexpr unsigned long kRate = 48000;
    /// Longest wait for ffmpeg's next bytes before the read fails.
    static constexpr std::chrono::seconds kStallLimit{30};

    /// Starts ffmpeg on the file; null when it cannot be started.
    static std::unique_ptr<FfmpegBlockReader> open(const std::string& path);
    /// Ends ffmpeg if it still runs.
    ~FfmpegBlockReader() override;

    unsigned channels() const override { return 2; }
    unsigned long sample_rate() const override { return kRate; }
    std::int64_t total_frames() const override { return 0; }
    /// Throws std::runtime_error when ffmpeg stalls, fails or gives no audio.
    std::size_t read(float* out, std::size_t frames) override;

  private:
    explicit FfmpegBlockReader(std::unique_ptr<ChildProcess> child);

    std::unique_ptr<ChildProcess> child_;
    std::vector<char> pending_;  // bytes of a frame cut at a read's end
    std::size_t frames_read_ = 0;
    bool ended_ = false;
};

}  // namespace tarvio
