// StreamHandler's reader thread: starts the decoder, reads its output into
// the queue, restarts it when the output ends (after a pause when decoders
// keep ending without playing) and retries failed starts.
#include <chrono>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

#include "audio/decoding/pcm_conversion.h"
#include "audio/sources/stream_decoder_launcher.h"
#include "audio/sources/stream_handler_restart_delay.h"
#include "audio/sources/stream_handler_state.h"

namespace tarvio {

namespace {

// How long end_child lets a decoder exit by itself, or after terminate, before wait_or_kill kills
// it.
constexpr auto kChildWait = std::chrono::seconds(2);

// Reads the decoder's output block by block into the queue until it ends
// or a stop is requested. The queue's lock is taken only for the append.
void read_output(StreamHandler::Shared& shared, StreamHandler::Run& run, ChildProcess& child,
                 std::vector<unsigned char>& bytes, std::vector<float>& block,
                 StreamHandlerRestartDelay& restart_delay) {
    // The stop flag is checked only between blocks; inside a block, reads repeat until bytes is
    // full or the output ends, so a stop takes effect once the current read returns.
    while (!run.stop_requested.load()) {
        std::size_t filled = 0;
        bool ended = false;
        while (filled < bytes.size() && !ended) {
            // Each read continues at offset filled and asks only for the room left in the block.
            auto result = child.read_stdout(bytes.data() + filled, bytes.size() - filled);
            switch (result.status) {
                case ChildProcess::ReadStatus::Data:
                    filled += result.size;
                    break;
                case ChildProcess::ReadStatus::EndOfStream:
                    ended = true;
                    break;
                default:
                    // A failed read during a stop is expected, because stop ends the child, so it
                    // is neither logged nor does it clear connected.
                    if (run.stop_requested.load())
                        return;
                    shared.log->error("Error reading FFmpeg output: {}", child.error());
                    run.connected.store(false);
                    return;
            }
        }
        // An end with a partial block still converts and queues that block; the next pass then
        // reads nothing and ends here.
        if (filled == 0) {
            run.connected.store(false);
            return;
        }
        // A stereo frame of two 16-bit samples takes 4 bytes, so 8192 bytes are 2048 frames, while
        // 8190 bytes end the decoder's output as an error.
        if (filled % 4 != 0) {
            shared.log->error("Error reading FFmpeg output: {} bytes are not whole stereo frames",
                              filled);
            run.connected.store(false);
            return;
        }
        // Two samples per frame, so 2048 frames convert 4096 samples; block holds kReadBytes / 2
        // floats, which fits filled / 2.
        const std::size_t frames = filled / 4;
        // 16-bit samples: every converted value is finite.
        convert_s16le_to_float(bytes.data(), frames * 2, block.data());
        shared.decoded_buffer.append(block.data(), frames);
        // Only the first call after decoder_started records a time; later calls change nothing.
        restart_delay.audio_received(StreamHandlerRestartDelay::Clock::now());
    }
}

// Takes the child out of the stop slot (unless stop already took it) and
// waits for it to exit, killing it after two seconds.
void end_child(StreamHandler::Run& run, const std::shared_ptr<ChildProcess>& child,
               bool terminate) {
    {
        // Under the mutex, so the reader and stop never both take the child from the slot.
        std::lock_guard<std::mutex> lock(run.mutex);
        if (run.process == child)
            run.process.reset();
    }
    // Terminate only on the error path; after a normal end the decoder's output has already ended.
    if (terminate)
        child->terminate();
    child->wait_or_kill(kChildWait);
}

}  // namespace

bool StreamHandler::Run::pause(int seconds) {
    // Zero and negative waits are clamped to zero, which returns at once with the current stop
    // state.
    return pause_for(std::chrono::seconds(seconds > 0 ? seconds : 0));
}

bool StreamHandler::Run::pause_for(std::chrono::steady_clock::duration length) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate ends the wait early once stop_requested is set; it also covers spurious
    // wake-ups.
    wake.wait_for(lock, length, [this] { return stop_requested.load(); });
    return !stop_requested.load();
}

void StreamHandler::Run::report_error(const std::string& message) {
    // Taking callback_mutex and checking callbacks_open together means no callback runs after stop
    // has closed them.
    std::lock_guard<std::recursive_mutex> lock(callback_mutex);
    if (callbacks_open && on_error)
        on_error(message);
}

void StreamHandler::Run::report_connected() {
    std::lock_guard<std::recursive_mutex> lock(callback_mutex);
    if (callbacks_open && on_connected)
        on_connected();
}

void StreamHandler::Run::report_disconnected() {
    std::lock_guard<std::recursive_mutex> lock(callback_mutex);
    if (callbacks_open && on_disconnected)
        on_disconnected();
}

void run_stream_loop(std::shared_ptr<StreamHandler::Shared> shared,
                     std::shared_ptr<StreamHandler::Run> run) {
    StreamDecoderLauncher launcher(shared->url, shared->sample_rate);
    ChildProcess::Options options;
    options.stdin_mode = ChildProcess::Stream::Null;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    options.stderr_mode = ChildProcess::Stream::Null;
    // Counts failed starts in a row; a decoder that starts resets it to zero.
    int failures = 0;
    StreamHandlerRestartDelay restart_delay;
    try {
        // The buffers are made once and reused by every decoder.
        std::vector<unsigned char> bytes(StreamHandler::kReadBytes);
        std::vector<float> block(StreamHandler::kReadBytes / 2);
        while (!run->stop_requested.load()) {
            std::shared_ptr<ChildProcess> child;
            try {
                // connected is cleared after every read and every caught error, so in practice
                // every pass starts a new decoder.
                if (!run->connected.load()) {
                    child = std::make_shared<ChildProcess>();
                    bool started = false;
                    std::string error;
                    {
                        // Holding the mutex across the stop check and the start means stop either
                        // sees the new child in run->process or the reader sees the stop and
                        // starts none.
                        std::lock_guard<std::mutex> lock(run->mutex);
                        if (run->stop_requested.load())
                            break;
                        started = launcher.start(*child, options, error);
                        if (started)
                            run->process = child;
                    }
                    if (!started) {
                        shared->log->error("Failed to start FFmpeg: {}", error);
                        run->report_error("Failed to start stream: " + error);
                        ++failures;
                        // With the default of 5, the fifth failed start in a row reports the limit
                        // and ends the thread.
                        if (failures >= shared->max_reconnect_attempts.load()) {
                            run->report_error("Max reconnect attempts reached");
                            break;
                        }
                        if (!shared->auto_reconnect.load())
                            break;
                        // A false pause means a stop was requested during the wait.
                        if (!run->pause(shared->reconnect_wait.load()))
                            break;
                        continue;
                    }
                    // Order: mark connected, reset the restart delay's audio state, tell the
                    // listener, then clear the failure count.
                    run->connected.store(true);
                    restart_delay.decoder_started();
                    run->report_connected();
                    failures = 0;
                }
                // Returns when the output ends, a read fails or a stop is requested.
                read_output(*shared, *run, *child, bytes, block, restart_delay);
                run->connected.store(false);
                // false: the output has ended or a stop is running, so the child is only waited
                // for.
                end_child(*run, child, false);
                // Called after each started decoder ends, on both the normal and the error path.
                launcher.finished();
                // Zero after a steady run or the first short one, otherwise a growing pause that a
                // stop can cut short.
                const auto pause =
                    restart_delay.decoder_ended(StreamHandlerRestartDelay::Clock::now());
                if (pause > StreamHandlerRestartDelay::Clock::duration::zero() &&
                    !run->pause_for(pause))
                    break;
            } catch (const std::exception& e) {
                // An exception inside a pass ends that decoder (terminating it), reports the
                // disconnect and, when auto_reconnect is on, retries after reconnect_wait.
                shared->log->error("Stream error: {}", e.what());
                run->connected.store(false);
                if (child) {
                    end_child(*run, child, true);
                    launcher.finished();
                }
                run->report_disconnected();
                if (!shared->auto_reconnect.load())
                    break;
                if (!run->pause(shared->reconnect_wait.load()))
                    break;
            }
        }
    } catch (const std::exception& e) {
        // Catches exceptions from outside a pass, such as making the buffers; the thread then
        // ends.
        shared->log->error("Stream error: {}", e.what());
    }
    run->connected.store(false);
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        // finished is set under the mutex and then notified, so a waiter holding the mutex cannot
        // miss the thread's end.
        run->finished = true;
    }
    run->wake.notify_all();
}

}  // namespace tarvio
