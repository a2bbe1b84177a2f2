// audio/sources: live sources for decks (network streams, sound-card inputs).
//
// SourceHandler: a live source that delivers stereo blocks to a deck: a
// network stream decoded by ffmpeg, or a sound-card input. The deck owns
// its handler; the mixer pulls one block per render call.
//
// Implementations keep their own thread (a reader, a capture callback) and
// a preallocated buffer between it and get_audio_data.
//
// Threads: start, stop and is_running on the user-interface thread.
// get_audio_data on the render thread, also while stop runs: it must never
// block, allocate or do I/O. on_error may be called on the source's own
// thread or from inside start. The object itself is destroyed off the render
// thread, once no render block can still use it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvio {

class SourceHandler {
  public:
    virtual ~SourceHandler() = default;

    /// Set by the deck before start(); called with an error text when the
    /// source fails.
    std::function<void(const std::string& message)> on_error;

    /// Starts the source; true when it runs.
    virtual bool start() = 0;
    /// Stops the source and its thread; get_audio_data then gives nothing.
    virtual void stop() = 0;
    /// The source's status: true between a successful start and stop or a
    /// failure.
    virtual bool is_running() const = 0;

    /// Fills `out` with `frames` interleaved stereo frames at the engine's
    /// sample rate. False, leaving `out` as it is, when nothing is available.
    virtual bool get_audio_data(float* out, std::size_t frames) noexcept = 0;
};

}  // namespace tarvio
