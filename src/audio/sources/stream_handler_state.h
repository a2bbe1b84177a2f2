// The state a StreamHandler shares with its reader threads, kept out of the
// public header. Shared lives as long as the handler or any reader thread
// still using it (a reader that outlasts stop's wait keeps it alive); Run
// belongs to one start and its reader thread.
//
// Threads: see each member. Only stream_handler*.cpp include this file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/sources/live_block_queue.h"
#include "audio/sources/stream_handler.h"
#include "utils/child_process.h"
#include "utils/logger.h"

namespace tarvio {

struct StreamHandler::Shared {
    Shared(std::string url_in, int rate);

    const std::string url;
    const int sample_rate;
    /// The ffmpeg check's answer, taken when the handler is made.
    const bool ffmpeg_available;
    const Logger log;

    // Written by the user-interface thread, read by the reader.
    std::atomic<bool> auto_reconnect{true};
    std::atomic<int> reconnect_wait{5};
    std::atomic<int> max_reconnect_attempts{5};

    /// Appended to by the reader, read by the render thread.
    LiveBlockQueue decoded_buffer;
};

struct StreamHandler::Run {
    /// Guards stop_requested (writes), finished and process. Held by the
    /// reader while it creates a decoder, so stop either finds the new child
    /// here or the reader sees the stop and creates none.
    std::mutex mutex;
    std::condition_variable wake;  // retry and restart pauses, the reader's end
    std::atomic<bool> stop_requested{false};
    bool finished = false;
    std::shared_ptr<ChildProcess> process;

    std::atomic<bool> connected{false};

    /// Held while a callback runs; stop closes the callbacks under it, so
    /// none runs once stop has returned. Recursive: a callback may call stop.
    std::recursive_mutex callback_mutex;
    bool callbacks_open = true;
    std::function<void()> on_connected;
    std::function<void()> on_disconnected;
    std::function<void(const std::string&)> on_error;

    /// The reader thread (user-interface thread only).
    std::thread thread;

    /// Waits `seconds` or until stop; false when a stop was requested.
    bool pause(int seconds);
    bool pause_for(std::chrono::steady_clock::duration length);
    void report_error(const std::string& message);
    void report_connected();
    void report_disconnected();
};

/// The reader thread's body: starts decoders, reads them, retries.
void run_stream_loop(std::shared_ptr<StreamHandler::Shared> shared,
                     std::shared_ptr<StreamHandler::Run> run);

}  // namespace tarvio
