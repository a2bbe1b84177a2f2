// join_stopping_thread: joins a thread that has been told to stop, with a
// warning when it takes more than a second (a hook or device call that
// hangs). For the mixer's own threads (automatic switching, multiroom).
//
// Threads: the thread that owns `thread` (the user-interface thread).
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "utils/audio_loggers.h"

namespace tarvio {

inline void join_stopping_thread(std::thread& thread, const std::atomic<bool>& ended,
                                 const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!ended.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!ended.load())
        mixer_log()->warn("The {} thread did not end within 1 second; waiting for it", what);
    thread.join();
}

}  // namespace tarvio
