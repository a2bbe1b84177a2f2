// FfmpegAvailability: whether a component may use ffmpeg. Reads as the
// program-wide answer of check_ffmpeg, asked only when first read (so that
// creating the component does not wait for ffmpeg to start), unless a value
// was assigned (tests switch ffmpeg off and on).
//
// Threads: read and assign from any thread; a first read may wait for the
// answer of check_ffmpeg.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvio {

class FfmpegAvailability {
  public:
    FfmpegAvailability() = default;
    FfmpegAvailability(const FfmpegAvailability&) = delete;
    FfmpegAvailability& operator=(const FfmpegAvailability&) = delete;

    /// Replaces the program-wide answer for this component.
    FfmpegAvailability& operator=(bool available);
    /// The assigned value, else the answer of check_ffmpeg.
    operator bool() const;  // NOLINT(google-explicit-constructor): reads as the flag it replaces

  private:
    enum class State : std::uint8_t { ask, yes, no };
    std::atomic<State> state_{State::ask};
};

}  // namespace tarvio
