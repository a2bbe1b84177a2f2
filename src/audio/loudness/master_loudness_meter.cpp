/*
 * Runs the master-bus meter. push_block only copies frames into the bounded BlockQueue, and
 * measure_pending, called from run_ on the meter's thread or directly by a test, drains it into
 * two LoudnessMeters. The windowed meter lives as long as the object. The session meter is rebuilt
 * when reset() sets its flag or a watched session switches on, which restarts integrated loudness
 * and true peak. Each pass ends by copying a new Reading under reading_mutex_, and that copy is
 * all reading() returns.
 */
#include "audio/loudness/master_loudness_meter.h"

#include <chrono>
#include <limits>

#include "audio/loudness/loudness_meter.h"

namespace tarvio {

namespace {

constexpr double kSilent = -std::numeric_limits<double>::infinity();
// The thread looks for blocks this often: a few blocks at a time.
constexpr std::chrono::milliseconds kPoll{50};

// Stereo, integrated and true peak only, kept in a fixed histogram so memory stays flat however
// long a session runs.
std::unique_ptr<LoudnessMeter> session_meter(unsigned long sample_rate) {
    return std::make_unique<LoudnessMeter>(
        2, sample_rate,
        LoudnessMeter::kIntegrated | LoudnessMeter::kTruePeak | LoudnessMeter::kFixedMemory);
}

}  // namespace

MasterLoudnessMeter::MasterLoudnessMeter(unsigned long sample_rate, std::size_t max_frames)
    : sample_rate_(sample_rate),
      queue_(kQueueBlocks, max_frames),
      block_(max_frames * 2, 0.0f),
      windowed_(std::make_unique<LoudnessMeter>(2, sample_rate, LoudnessMeter::kWindowed)),
      session_(session_meter(sample_rate)),
      reading_{kSilent, kSilent, kSilent, kSilent} {}

MasterLoudnessMeter::~MasterLoudnessMeter() {
    stop();
}

void MasterLoudnessMeter::push_block(const float* block, std::size_t frames) noexcept {
    queue_.push(block, frames);
}

void MasterLoudnessMeter::watch_sessions(std::vector<std::function<bool()>> sessions) {
    sessions_ = std::move(sessions);
    session_was_on_.assign(sessions_.size(), false);
}

void MasterLoudnessMeter::start() {
    std::lock_guard<std::mutex> lock(thread_mutex_);
    // stopping_ is never cleared, so a start after stop does nothing, as does a second start while
    // the thread runs.
    if (thread_.joinable() || stopping_)
        return;
    thread_ = std::thread([this] { run_(); });
}

void MasterLoudnessMeter::stop() {
    {
        std::lock_guard<std::mutex> lock(thread_mutex_);
        // Set under thread_mutex_ so run_, which checks it under the same lock, cannot miss it
        // between its check and its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

MasterLoudnessMeter::Reading MasterLoudnessMeter::reading() const {
    std::lock_guard<std::mutex> lock(reading_mutex_);
    return reading_;
}

void MasterLoudnessMeter::run_() {
    std::unique_lock<std::mutex> lock(thread_mutex_);
    while (!stopping_) {
        lock.unlock();
        measure_pending();
        lock.lock();
        // Wakes after kPoll or at once when stop notifies; the lock was released during
        // measure_pending, so stop is never held up by a measurement.
        wake_.wait_for(lock, kPoll, [this] { return stopping_; });
    }
}

void MasterLoudnessMeter::watch_sessions_once_() {
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
        const bool on = sessions_[i] && sessions_[i]();
        // Only an off-to-on change resets, and an empty function counts as off: answers false,
        // true, true give a single reset.
        if (on && !session_was_on_[i])
            reset();
        session_was_on_[i] = on;
    }
}

void MasterLoudnessMeter::measure_pending() {
    watch_sessions_once_();
    // The flag is cleared as it is read, so one request rebuilds once; a reset requested during
    // the drain below is applied on the next pass.
    if (reset_requested_.exchange(false, std::memory_order_acq_rel))
        session_ = session_meter(sample_rate_);
    std::size_t frames = 0;
    // block_ holds max_frames * 2 floats, one stereo block of the largest size the queue accepts.
    while (queue_.pop(block_.data(), queue_.max_frames(), frames)) {
        windowed_->add(block_.data(), frames);
        session_->add(block_.data(), frames);
    }
    // Built outside the lock, so reading() waits only for the copy, never for the library queries.
    const Reading now{windowed_->momentary(), windowed_->short_term(), session_->integrated(),
                      LoudnessMeter::to_db(session_->true_peak())};
    std::lock_guard<std::mutex> lock(reading_mutex_);
    reading_ = now;
}

}  // namespace tarvio
