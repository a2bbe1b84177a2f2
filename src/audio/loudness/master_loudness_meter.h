// MasterLoudnessMeter: the master bus's loudness, live. A tap on the master
// bus: the render thread only copies each block into a bounded queue of
// preallocated slots (a full queue drops its oldest block); the meter's own
// thread feeds libebur128 with them and publishes momentary (400 ms),
// short-term (3 s) and integrated loudness and the true peak. The
// integrated value and the true peak restart on reset() and whenever one of
// the watched sessions (a master recording, a live stream) starts.
//
// Threads: push_block on the render thread (no allocation, no lock, no
// I/O). start(), stop(), watch_sessions() and the destructor on the
// user-interface thread; reading() and reset() on any thread. With no
// thread started, the caller drives measure_pending() itself (tests).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/realtime/audio_tap.h"
#include "audio/realtime/block_queue.h"

namespace tarvio {

class LoudnessMeter;

class MasterLoudnessMeter : public AudioTap {
  public:
    /// The latest values; loudness in LUFS (-inf: silence or not enough
    /// signal yet), true peak in dBTP (-inf: silence).
    struct Reading {
        double momentary_lufs;
        double short_term_lufs;
        double integrated_lufs;
        double true_peak_dbtp;
    };

    static constexpr std::size_t kQueueBlocks = 64;

    /// Measures stereo blocks of up to `max_frames` frames at `sample_rate`.
    MasterLoudnessMeter(unsigned long sample_rate, std::size_t max_frames);
    ~MasterLoudnessMeter() override;
    MasterLoudnessMeter(const MasterLoudnessMeter&) = delete;
    MasterLoudnessMeter& operator=(const MasterLoudnessMeter&) = delete;

    void push_block(const float* block, std::size_t frames) noexcept override;
    void shutdown() override { stop(); }

    /// Starts the meter's thread (once).
    void start();
    /// Ends the meter's thread; safe to call twice.
    void stop();
    /// Sessions whose start restarts the integrated value: each answers
    /// whether its session runs now. Set before start().
    void watch_sessions(std::vector<std::function<bool()>> sessions);

    /// Restarts the integrated value and the true peak.
    void reset() noexcept { reset_requested_.store(true, std::memory_order_release); }
    Reading reading() const;
    /// Blocks lost because the meter's thread fell behind.
    std::uint64_t dropped_blocks() const noexcept { return queue_.dropped(); }

    /// Looks at the watched sessions, then measures every queued block (the
    /// meter's thread, or a test).
    void measure_pending();

  private:
    void run_();
    void watch_sessions_once_();

    const unsigned long sample_rate_;
    BlockQueue queue_;
    std::vector<float> block_;                 // the consumer's copy of one block
    std::unique_ptr<LoudnessMeter> windowed_;  // momentary, short-term: never restarted
    std::unique_ptr<LoudnessMeter> session_;   // integrated and true peak
    std::vector<std::function<bool()>> sessions_;
    std::vector<bool> session_was_on_;
    std::atomic<bool> reset_requested_{false};

    mutable std::mutex reading_mutex_;
    Reading reading_;

    std::mutex thread_mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarvio
