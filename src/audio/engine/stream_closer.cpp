/*
 * Runs the stop and close of a PortAudio stream on a helper thread and waits on a condition
 * variable for its done flag, up to the limit. When the helper finishes in time it is joined.
 * Otherwise it is detached, still holding the keep-alive, and the process gives up terminating
 * PortAudio.
 */
#include "audio/engine/stream_closer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/engine/port_audio_session.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

}  // namespace

bool StreamCloser::close(PaStream* stream, std::shared_ptr<void> keep_alive, bool abort,
                         std::chrono::milliseconds wait, const std::string& what) {
    if (stream == nullptr)
        return true;
    auto done = std::make_shared<Done>();
    std::thread helper([stream, keep_alive = std::move(keep_alive), abort, done]() mutable {
        PaError err = paNoError;
        // A stream already stopped (result 1) skips the stop; any other result, including an error
        // code, tries it.
        if (Pa_IsStreamStopped(stream) != 1)
            err = abort ? Pa_AbortStream(stream) : Pa_StopStream(stream);
        if (err != paNoError)
            engine_log()->error("Error stopping audio stream: {}", PortAudioSession::describe(err));
        err = Pa_CloseStream(stream);
        if (err != paNoError)
            engine_log()->error("Error stopping audio stream: {}", PortAudioSession::describe(err));
        keep_alive.reset();  // the session may end here, after the stream is closed
        std::lock_guard<std::mutex> lock(done->mutex);
        done->done = true;
        done->changed.notify_all();
    });
    bool closed = false;
    {
        std::unique_lock<std::mutex> lock(done->mutex);
        closed = done->changed.wait_for(lock, wait, [&] { return done->done; });
    }
    if (closed) {
        helper.join();
        return true;
    }
    helper.detach();
    // The detached helper may still be inside PortAudio, so no session may terminate the library
    // under it.
    PortAudioSession::never_terminate();
    if (wait.count() > 0)
        engine_log()->warn("Audio stream on {} did not stop within {} ms; it is left behind", what,
                           wait.count());
    return false;
}

}  // namespace tarvio
