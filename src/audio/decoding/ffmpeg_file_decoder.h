// FfmpegFileDecoder: a whole file decoded by the ffmpeg program, for the
// types libsndfile cannot read: signed 16-bit stereo at the engine's rate,
// each sample divided by 32768.
//
// Threads: one decode per call, on the calling thread (it waits for the
// child); no shared state.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/decoding/decoded_audio.h"

namespace tarvio {

class FfmpegFileDecoder {
  public:
    /// Files above this size are not handed to ffmpeg (MiB).
    static constexpr double kMaxFileMib = 1024.0;

    FfmpegFileDecoder(int sample_rate, std::chrono::milliseconds timeout,
                      std::uint64_t max_decoded_bytes)
        : sample_rate_(sample_rate), timeout_(timeout), max_decoded_bytes_(max_decoded_bytes) {}

    /// The decoded file, or null after one log line.
    std::shared_ptr<const DecodedAudio> decode(const std::string& file_path) const;

    /// ffmpeg's arguments for `file_path`: 16-bit stereo at `sample_rate`
    /// on its standard output.
    static std::vector<std::string> arguments(const std::string& file_path, int sample_rate);
    /// The child's standard error as UTF-8 text with undecodable bytes dropped.
    static std::string valid_utf8(const std::string& bytes);

  private:
    const int sample_rate_;
    const std::chrono::milliseconds timeout_;
    const std::uint64_t max_decoded_bytes_;
};

}  // namespace tarvio
