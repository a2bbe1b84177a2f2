// SndfileFrameSource: a file libsndfile reads (WAV, FLAC, Ogg, MP3, ...),
// decoded piece by piece as a FileReader asks: turned into stereo
// (StereoMixDown) and resampled to the engine's rate (LinearResampler, from
// any output frame on), with the same samples as AudioFileDecoder gives for
// the whole file. Reads the file through its own descriptor and counts the
// bytes it takes from the disk.
//
// Threads: opened on any thread, then used by the reader's thread alone;
// length(), length_final() and bytes_read() from any thread.
#pragma once

#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/decoding/frame_source.h"
#include "audio/decoding/linear_resampler.h"
#include "audio/decoding/stereo_mix_down.h"

namespace tarvio {

class SndfileFrameSource : public FrameSource {
  public:
    /// Opens `path` for reading at `engine_rate`; null with `error` set when
    /// libsndfile cannot read it (`refused` also set when the file must not
    /// be tried with another decoder: an absurd sample rate).
    static std::unique_ptr<SndfileFrameSource> open(const std::string& path, int engine_rate,
                                                    std::string& error, bool& refused);
    ~SndfileFrameSource() override;

    std::int64_t length() const override { return length_.load(std::memory_order_acquire); }
    bool length_final() const override { return true; }
    int file_sample_rate() const override { return info_.samplerate; }
    int file_channels() const override { return info_.channels; }
    bool seek(std::int64_t frame) override;
    std::size_t read(float* out, std::size_t frames) override;
    bool failed() const override { return failed_; }
    std::string error() const override { return error_; }
    std::uint64_t bytes_read() const override { return bytes_.load(std::memory_order_relaxed); }

  private:
    SndfileFrameSource(int fd, int engine_rate);
    /// Reads up to `frames` input frames as stereo into stereo_; 0 at the end.
    std::size_t read_input_(std::size_t frames);
    void end_early_(std::int64_t at);

    static sf_count_t vio_length_(void* user);
    static sf_count_t vio_seek_(sf_count_t offset, int whence, void* user);
    static sf_count_t vio_read_(void* ptr, sf_count_t count, void* user);
    static sf_count_t vio_write_(const void* ptr, sf_count_t count, void* user);
    static sf_count_t vio_tell_(void* user);

    int fd_;
    const int engine_rate_;
    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
    StereoMixDown mix_;
    bool resample_ = false;
    std::unique_ptr<LinearResampler> resampler_;
    std::int64_t position_ = 0;   // the next output frame read() gives
    std::vector<float> raw_;      // input frames as the file has them
    std::vector<float> stereo_;   // input frames as stereo
    std::vector<float> pending_;  // resampled frames not handed out yet
    std::size_t pending_begin_ = 0;
    std::size_t pending_end_ = 0;
    std::atomic<std::int64_t> length_{0};
    std::atomic<std::uint64_t> bytes_{0};
    bool failed_ = false;
    std::string error_;
};

}  // namespace tarvio
