// RateConverter: puts the master output on a device that refuses the
// engine's sample rate. It sits between the mixer and the output stream:
// the device asks for any number of frames at its own rate, the converter
// pulls whole blocks of `block_frames` frames at the engine's rate from the
// inner render function when it needs more input, and resamples them with
// libsamplerate's band-limited (sinc) converter, so no aliasing or imaging
// reaches the air.
//
// Everything is allocated at construction; the render path allocates
// nothing, takes no lock and never throws. A block whose inner render
// throws is silent (logged once per run of failures); non-finite samples are
// zeroed before they reach the filter; frames the converter cannot give
// (an error inside libsamplerate) are silent, and the converter is reset so
// that the next call plays again.
//
// Threads: constructed and destroyed on ordinary threads; render() on one
// render thread at a time (the output stream's callback); the counters on
// any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/engine/render_function.h"

struct SRC_STATE_tag;

namespace tarvio {

class RateConverter {
  public:
    /// libsamplerate's sinc converters that are cheap enough for live use.
    enum class Quality { fastest, medium };
    /// What the program uses. Fastest passes up to 80 % of the lower rate's
    /// Nyquist frequency (17.6 kHz at 44100 Hz), medium up to 90 %, both with
    /// about 97 dB of signal to noise; fastest costs less than half as much
    /// (bench/audio/rate_converter_bench.cpp: about 0.6 % of real time
    /// against 1.2 to 1.5 %, 44100 to 48000 Hz), which on a shared live
    /// machine is worth more than the top 2 kHz.
    static constexpr Quality kDefaultQuality = Quality::fastest;

    /// `render` makes blocks of exactly `block_frames` stereo frames at `source_rate`;
    /// the converter gives any number of frames per call at `device_rate` (libsamplerate
    /// pulls as many blocks as a call needs, so no buffer depends on the call's size).
    /// Throws AudioStreamError (audio/engine/output_stream.h) with libsamplerate's text when
    /// it cannot be set up (rates whose ratio it cannot convert, no render function, an
    /// empty block).
    RateConverter(RenderFunction render, int source_rate, int device_rate, int block_frames,
                  Quality quality = kDefaultQuality);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    /// The render thread: fills `frames` interleaved stereo frames at the device rate.
    /// Allocates nothing, takes no lock, never throws. Status flags reach the inner render
    /// once each, with the next block it makes; its time info is null.
    void render(float* output, unsigned long frames, const PaStreamCallbackTimeInfo* time_info,
                PaStreamCallbackFlags status) noexcept;

    /// A RenderFunction that owns the converter (for OutputStream). Throws
    /// std::invalid_argument for a null converter.
    static RenderFunction wrap(std::shared_ptr<RateConverter> converter);

    /// Inner blocks that threw and were replaced by silence, since construction.
    std::uint64_t failed_blocks() const noexcept { return failed_blocks_.load(); }
    /// Calls in which libsamplerate reported an error (the rest of the call
    /// was silent and the converter reset), since construction.
    std::uint64_t conversion_errors() const noexcept { return conversion_errors_.load(); }

  private:
    static long supply_(void* self, float** data);
    /// The block in `input_` whose inner render threw with `reason`: silence.
    void silence_failed_block_(const char* reason) noexcept;

    RenderFunction render_;
    double ratio_;
    unsigned long block_frames_;
    std::vector<float> input_;  // one inner block, interleaved stereo
    SRC_STATE_tag* state_ = nullptr;
    // Render thread only.
    PaStreamCallbackFlags pending_status_ = 0;
    bool failing_ = false;
    std::atomic<std::uint64_t> failed_blocks_{0};
    std::atomic<std::uint64_t> conversion_errors_{0};
};

}  // namespace tarvio
