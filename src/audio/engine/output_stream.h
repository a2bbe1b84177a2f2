// OutputStream: one open and running PortAudio output stream: stereo,
// 32-bit float interleaved, a fixed block size, the device's default high
// output latency, no stream flags (PortAudio's clipping and dithering stay
// on). The stream runs from construction to destruction and calls its
// render function for every block; an exception that escapes the function
// is caught there and that block is silent.
//
// Threads: construct and destroy on ordinary threads; the render function
// runs on PortAudio's audio thread.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "audio/engine/device_choice.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/render_function.h"

namespace tarvio {

/// An output stream that could not be opened or started.
class AudioStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class OutputStream {
  public:
    /// Opens and starts the stream on `device` (absent = the default output).
    /// Throws AudioStreamError with PortAudio's text on failure.
    OutputStream(std::shared_ptr<PortAudioSession> session, const DeviceChoice& device,
                 int sample_rate, int buffer_size, RenderFunction render);
    /// Stops and closes the stream; failures are logged, never raised.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

  private:
    static int callback_(const void* input, void* output, unsigned long frames,
                         const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status,
                         void* user);

    std::shared_ptr<PortAudioSession> session_;
    RenderFunction render_;
    PaStream* stream_ = nullptr;
};

}  // namespace tarvio
