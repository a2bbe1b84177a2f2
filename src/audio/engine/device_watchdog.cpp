/*
 * Runs the watchdog thread. It wakes every poll period, or when stop, request_return_to_main or
 * recover signal it, and does one thing per wake: a return to the main device, one recovery step,
 * or a health check. Requests from other threads arrive as flags under mutex_, and each is taken
 * once. lost_generation_ and schedule_ are touched only on that thread. watch_once_ turns a lost
 * stream into a fail-over and a recovery, recover_once_ tries the devices at the schedule's
 * pauses, and every notice goes out through report.
 */
#include "audio/engine/device_watchdog.h"

#include <exception>
#include <iterator>
#include <utility>

#include "audio/realtime/monotonic_seconds.h"
#include "utils/audio_loggers.h"

namespace tarvio {

DeviceWatchdog::DeviceWatchdog(Output& output, std::chrono::milliseconds poll)
    : output_(output), poll_(poll) {}

DeviceWatchdog::~DeviceWatchdog() {
    stop();
}

// Does nothing while a thread exists; stopping_ is cleared so that a thread started again after
// stop() does not return at its first wake.
void DeviceWatchdog::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable())
        return;
    stopping_ = false;
    thread_ = std::thread(&DeviceWatchdog::loop_, this);
}

// The flag is set under mutex_ so the waiting predicate cannot miss it; the join is outside the
// lock because the thread needs mutex_ to see the flag.
void DeviceWatchdog::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void DeviceWatchdog::set_notice_handler(std::function<void(const OutputNotice&)> handler) {
    std::lock_guard<std::mutex> lock(handler_mutex_);
    handler_ = std::move(handler);
}

void DeviceWatchdog::request_return_to_main() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return_requested_ = true;
    }
    wake_.notify_all();
}

bool DeviceWatchdog::recovering() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recovering_;
}

void DeviceWatchdog::recover(std::uint64_t generation) {
    start();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second call before the thread wakes replaces this generation, so only the latest one
        // is tried.
        recovery_requested_ = generation;
    }
    wake_.notify_all();
}

void DeviceWatchdog::loop_() {
    for (;;) {
        bool return_requested = false;
        bool recovering = false;
        std::optional<std::uint64_t> recovery_requested;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Returns after poll_ at the latest, so a health check runs about once per poll period
            // even when nothing is requested.
            wake_.wait_for(lock, poll_, [this] {
                return stopping_ || return_requested_ || recovery_requested_;
            });
            if (stopping_)
                return;
            // Reset as they are read, so each request is acted on once; recovering_ is set under
            // the same lock, so recovering() is true as soon as a recovery is taken.
            return_requested = std::exchange(return_requested_, false);
            recovery_requested = std::exchange(recovery_requested_, std::nullopt);
            if (recovery_requested)
                recovering_ = true;
            recovering = recovering_;
        }
        try {
            const double now = monotonic_seconds();
            if (recovery_requested) {
                lost_generation_ = *recovery_requested;
                schedule_.restart(now);
            }
            // A return request wins over a recovery step, which wins over a health check.
            if (return_requested)
                return_to_main_(now);
            else if (recovering)
                recover_once_(now);
            else
                watch_once_(now);
        } catch (const std::exception& e) {
            // Errors from the Output calls are logged, and the loop goes on at the next wake.
            engine_log()->error("Error in the output device watchdog: {}", e.what());
        }
    }
}

void DeviceWatchdog::watch_once_(double now) {
    const Check check = output_.check_output(now);
    if (check.health != Health::lost)
        return;
    if (!output_.fail_over(check.generation))
        return;  // moved meanwhile, or a block still rendering: look again
    engine_log()->warn("Audio device lost: {} ({}); the virtual output renders in its place",
                       check.device, check.reason);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recovering_ = true;
    }
    // Later steps compare against this generation to notice that a control thread changed the
    // output.
    lost_generation_ = check.generation;
    schedule_.restart(now);
    notify_(OutputNotice::Kind::lost, check.device);
}

void DeviceWatchdog::recover_once_(double now) {
    auto end_recovery = [this] {
        std::lock_guard<std::mutex> lock(mutex_);
        recovering_ = false;
    };
    // A control thread has started, stopped or moved the output meanwhile.
    if (output_.check_output(now).generation != lost_generation_) {
        end_recovery();
        return;
    }
    if (!schedule_.due(now))
        return;
    const DeviceChoice main = output_.main_device();
    for (const DeviceChoice& device : output_.recovery_devices()) {
        // Devices are tried in order and the first that plays ends the round; obsolete means the
        // plan is stale, so the rest are skipped.
        const Attempt attempt = output_.try_device(lost_generation_, device);
        if (attempt == Attempt::obsolete) {
            end_recovery();
            return;
        }
        if (attempt == Attempt::played) {
            end_recovery();
            const std::string name = output_.device_name(device);
            engine_log()->info("Audio now on {}", name);
            notify_(OutputNotice::Kind::now_on, name, device == main);
            return;
        }
    }
    // The time is read afresh because the attempts may take a while. The message is logged only
    // while failures() is at most the number of pauses: with four pauses, the first four failures
    // are logged and later ones are not.
    schedule_.failed(monotonic_seconds());
    if (schedule_.failures() <= static_cast<int>(std::size(RecoverySchedule::kPauses)))
        engine_log()->info("No output device could be opened yet; trying again in {:.1f} s",
                           schedule_.next_try() - monotonic_seconds());
}

void DeviceWatchdog::return_to_main_(double now) {
    if (output_.plays_on_main_device())
        return;
    const Check check = output_.check_output(now);
    const DeviceChoice main = output_.main_device();
    const std::string name = output_.device_name(main);
    // The current generation is passed, so a move by a control thread after the check makes the
    // attempt obsolete instead of acting.
    const Attempt attempt = output_.try_device(check.generation, main);
    if (attempt == Attempt::played) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            recovering_ = false;
        }
        engine_log()->info("Audio now on {}", name);
        notify_(OutputNotice::Kind::now_on, name, true);
        return;
    }
    // Both failed and obsolete attempts end here as return_failed.
    engine_log()->warn("Could not return to the main output device {}", name);
    notify_(OutputNotice::Kind::return_failed, name);
}

void DeviceWatchdog::report(const OutputNotice& notice) {
    std::lock_guard<std::mutex> lock(handler_mutex_);
    if (!handler_)
        return;
    try {
        handler_(notice);
    } catch (const std::exception& e) {
        engine_log()->error("Error in the output notice handler: {}", e.what());
    }
}

void DeviceWatchdog::notify_(OutputNotice::Kind kind, const std::string& device, bool on_main) {
    OutputNotice notice;
    notice.kind = kind;
    notice.device = device;
    notice.on_main = on_main;
    report(notice);
}

}  // namespace tarvio
