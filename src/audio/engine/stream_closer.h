// StreamCloser: stops and closes a PortAudio stream on a helper thread and
// waits for it at most a time limit. A stream whose device went away can
// keep PortAudio's stop waiting for good (an ALSA device over a JACK server
// that was killed); such a stream is left behind: its helper thread goes on
// waiting on its own and keeps `keep_alive` (the stream's callback state and
// the PortAudio session) alive, so the library is never terminated under it
// and the stream's callback never reaches freed memory.
//
// Threads: close() on any ordinary thread; the helper thread is its own.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <portaudio.h>

namespace tarvio {

class StreamCloser {
  public:
    /// Stops (or, with `abort`, aborts) and closes `stream` on a helper
    /// thread. Waits at most `wait` for it; true when it closed in that
    /// time. With a wait of zero it returns at once (false) and the helper
    /// finishes on its own. `what` names the device in the log line.
    static bool close(PaStream* stream, std::shared_ptr<void> keep_alive, bool abort,
                      std::chrono::milliseconds wait, const std::string& what);
};

}  // namespace tarvio
