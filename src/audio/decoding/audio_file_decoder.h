// AudioFileDecoder: a whole file decoded into memory, interleaved stereo at
// the engine's rate: libsndfile first, the ffmpeg program for the types
// libsndfile cannot read (".mp3", ".m4a", ".aac", ".wma"). Mono is doubled,
// more channels are mixed down (StereoMixDown), another rate is resampled
// linearly (LinearResampler). Decoding goes in chunks straight into the
// final buffer, so a load needs little more memory than its result.
//
// Threads: one load per call on the calling thread; the options are read,
// never written.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/decoding/decoded_audio.h"

namespace tarvio {

class FfmpegAvailability;

class AudioFileDecoder {
  public:
    /// Sample rates a real recording has. A header declaring 1 Hz turns a
    /// small file into billions of frames once resampled; such files are
    /// refused before anything is allocated.
    static constexpr int kMinFileSampleRate = 1000;
    static constexpr int kMaxFileSampleRate = 768000;

    struct Options {
        int sample_rate = 48000;
        const FfmpegAvailability* ffmpeg_available = nullptr;  // null: never ffmpeg
        /// Largest decoded size accepted, in bytes; 0: the memory the
        /// system has available at that moment.
        std::uint64_t max_decoded_bytes = 0;
        std::chrono::milliseconds ffmpeg_timeout{std::chrono::seconds(30)};
    };

    explicit AudioFileDecoder(const Options& options) : options_(options) {}

    /// The whole file, or null after one log line
    /// ("Error loading audio file {path}: {reason}").
    std::shared_ptr<const DecodedAudio> load(const std::string& file_path) const;

    /// True for the extensions ffmpeg decodes when libsndfile cannot.
    static bool is_ffmpeg_type(const std::string& file_path);

  private:
    std::shared_ptr<const DecodedAudio> load_with_sndfile_(const std::string& file_path,
                                                           std::string& error) const;
    std::uint64_t decoded_bytes_limit_() const;

    Options options_;
};

}  // namespace tarvio
