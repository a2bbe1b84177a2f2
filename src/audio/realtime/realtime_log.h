// RealtimeLog: log lines from threads that must never wait, allocate or
// touch a file (the render thread, PortAudio callbacks, the virtual output).
// The caller formats its line into a preallocated slot without any heap
// allocation; a background thread hands the slots to the named loggers.
// When every slot is taken the line is dropped and counted; the count is
// logged as soon as there is room again. Lines longer than a slot are cut.
//
// Threads: warn/error/debug from any thread, never blocking (a lock-free
// bounded queue, several producers, one consumer). flush() and the
// background thread are ordinary threads. The first instance() call starts
// the background thread and must not come from the render thread (the
// audio engine makes it when it is constructed).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include <spdlog/logger.h>

namespace tarvio {

class RealtimeLog {
  public:
    static constexpr std::size_t kSlots = 128;
    static constexpr std::size_t kTextSize = 240;

    static RealtimeLog& instance();

    template <typename... Args>
    void warn(spdlog::logger* logger, fmt::format_string<Args...> format, Args&&... args) noexcept {
        write_(logger, spdlog::level::warn, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void error(spdlog::logger* logger, fmt::format_string<Args...> format,
               Args&&... args) noexcept {
        write_(logger, spdlog::level::err, format, std::forward<Args>(args)...);
    }
    template <typename... Args>
    void debug(spdlog::logger* logger, fmt::format_string<Args...> format,
               Args&&... args) noexcept {
        write_(logger, spdlog::level::debug, format, std::forward<Args>(args)...);
    }

    /// Waits until every line queued before the call has been logged.
    void flush();
    /// Lines dropped because the queue was full, since the start.
    std::uint64_t dropped_lines() const { return dropped_total_.load(); }

    ~RealtimeLog();
    RealtimeLog(const RealtimeLog&) = delete;
    RealtimeLog& operator=(const RealtimeLog&) = delete;

  private:
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        spdlog::logger* logger = nullptr;
        spdlog::level::level_enum level = spdlog::level::info;
        std::size_t length = 0;
        std::array<char, kTextSize> text{};
    };

    RealtimeLog();

    template <typename... Args>
    void write_(spdlog::logger* logger, spdlog::level::level_enum level,
                fmt::format_string<Args...> format, Args&&... args) noexcept {
        if (logger == nullptr || !logger->should_log(level))
            return;
        Slot* slot = claim_();
        if (slot == nullptr)
            return;
        try {
            auto result =
                fmt::format_to_n(slot->text.data(), kTextSize, format, std::forward<Args>(args)...);
            slot->length = result.size < kTextSize ? result.size : kTextSize;
        } catch (...) {
            slot->length = 0;
        }
        slot->logger = logger;
        slot->level = level;
        publish_(slot);
    }

    Slot* claim_() noexcept;
    void publish_(Slot* slot) noexcept;
    void run_();
    bool drain_();

    std::array<Slot, kSlots> slots_;
    std::atomic<std::uint64_t> enqueue_pos_{0};
    std::uint64_t dequeue_pos_ = 0;  // background thread only
    std::atomic<std::uint64_t> dropped_pending_{0};
    std::atomic<std::uint64_t> dropped_total_{0};
    std::atomic<std::uint64_t> written_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarvio
