// OutputStream: one open and running PortAudio output stream: stereo,
// 32-bit float interleaved, a fixed block size, the device's default high
// output latency, no stream flags (PortAudio's clipping and dithering stay
// on). The stream runs from construction until close() or destruction.
//
// Every callback passes a gate: while the gate is open it calls the render
// function (an exception that escapes it costs that block, which is then
// silent); while it is closed it plays silence. A stream opened with its
// gate closed lets the device prove it runs before it renders anything, and
// closing the gate hands rendering over to another output without two of
// them ever rendering at once. Each callback records when it came, so a
// watcher can tell a stream whose device stopped asking for blocks; a
// stream that PortAudio ended on its own reports finished().
//
// Closing never waits without bound: the stop runs on a helper thread with
// a time limit, after which the stream is left behind (StreamCloser).
//
// Threads: construct, open_gate, close_gate, close and destroy on ordinary
// threads (one at a time); the callback runs on PortAudio's audio thread;
// the queries on any thread.
#pragma once

#include <chrono>
#include <cstdint>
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
    /// How long closing waits for PortAudio before the stream is left behind.
    static constexpr std::chrono::milliseconds kCloseLimit{2000};

    /// Opens and starts the stream on `device` (absent = the default output),
    /// its gate open unless `render_at_once` is false. Throws
    /// AudioStreamError with PortAudio's text on failure.
    OutputStream(std::shared_ptr<PortAudioSession> session, const DeviceChoice& device,
                 int sample_rate, int buffer_size, RenderFunction render,
                 bool render_at_once = true);
    /// close() with kCloseLimit.
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    /// The PortAudio device the stream plays on.
    int device_index() const { return device_index_; }

    /// From the next callback on, the render function is called.
    void open_gate() noexcept;
    /// No callback calls the render function any more; waits at most `wait`
    /// for a call in progress. False when one was still running then.
    bool close_gate(std::chrono::milliseconds wait) noexcept;

    /// Callbacks so far, rendering or not.
    std::uint64_t callbacks() const noexcept;
    /// When the last callback came (monotonic_seconds); before the first
    /// one, when the stream started.
    double last_callback_seconds() const noexcept;
    /// True once PortAudio has ended the stream on its own (an error).
    bool finished() const noexcept;

    /// Stops (or, closing the gate first, aborts) and closes the stream,
    /// waiting at most `wait`; a stream not closed by then is left behind
    /// with its gate closed. Either way the render function is not called
    /// after the return. True when PortAudio closed it in time. Safe to call
    /// again (then true at once).
    bool close(std::chrono::milliseconds wait = kCloseLimit, bool abort = false) noexcept;

    /// For a stream whose device went away: closes the gate (waiting at
    /// most `wait` for a callback in progress) and leaves the stream as it
    /// is, neither stopped nor closed, for the rest of the process (closing
    /// a stream whose sound server died can crash inside the server's
    /// client library while another thread opens a stream). Its callback
    /// state stays alive with it.
    void abandon(std::chrono::milliseconds wait) noexcept;

  private:
    struct Shared;
    static int callback_(const void* input, void* output, unsigned long frames,
                         const PaStreamCallbackTimeInfo* time_info, PaStreamCallbackFlags status,
                         void* user);
    static void finished_(void* user);

    std::shared_ptr<PortAudioSession> session_;
    std::shared_ptr<Shared> shared_;
    PaStream* stream_ = nullptr;
    int device_index_ = -1;
    std::string device_text_;
};

}  // namespace tarvio
