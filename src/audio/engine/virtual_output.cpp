/*
 * Drives a render function from its own thread at the block rate. The owner and the thread share
 * one Shared block through shared_ptr, so a detached thread still has it. A two-bit gate holds "in
 * a call" and "stopped". A call can start only by moving the gate from 0 to in-call, which lets
 * stop() forbid every later call without joining.
 */
#include "audio/engine/virtual_output.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "audio/realtime/realtime_log.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {
constexpr unsigned kInCall = 1;
constexpr unsigned kStopped = 2;
}  // namespace

struct VirtualOutput::Shared {
    RenderFunction render;
    unsigned long frames = 0;
    // One block's duration, e.g. 256 frames at 48000 Hz is about 5.33 ms.
    std::chrono::steady_clock::duration period{};
    std::atomic<unsigned> gate{0};
    std::atomic<std::uint64_t> calls{0};
    std::mutex mutex;
    std::condition_variable wake;
};

VirtualOutput::VirtualOutput(RenderFunction render, int buffer_size, int sample_rate)
    : shared_(std::make_shared<Shared>()) {
    shared_->render = std::move(render);
    // Non-positive sizes and rates are raised to 1, so the block is never empty and the period's
    // division never divides by zero.
    shared_->frames = static_cast<unsigned long>(std::max(buffer_size, 1));
    shared_->period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(shared_->frames) /
                                      std::max(sample_rate, 1)));
    thread_ = std::thread(&VirtualOutput::loop_, shared_);
}

VirtualOutput::~VirtualOutput() {
    stop();
}

std::uint64_t VirtualOutput::blocks_rendered() const {
    return shared_->calls.load();
}

bool VirtualOutput::stop(std::chrono::milliseconds wait) {
    if (!thread_.joinable())
        return true;
    {
        // Set under the mutex so the loop cannot check its predicate and then miss the
        // notification before it waits.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->gate.fetch_or(kStopped);
    }
    shared_->wake.notify_all();
    auto deadline = std::chrono::steady_clock::now() + wait;
    // Polls every millisecond until the call in progress, if any, clears its in-call bit or the
    // wait runs out.
    while ((shared_->gate.load() & kInCall) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if ((shared_->gate.load() & kInCall) != 0) {
        // The call in progress keeps running; the gate stops every later one.
        engine_log()->warn("Virtual output did not stop within {} ms; it renders no further block",
                           wait.count());
        thread_.detach();
        return false;
    }
    thread_.join();
    return true;
}

void VirtualOutput::loop_(std::shared_ptr<Shared> shared) {
    std::vector<float> block(shared->frames * 2, 0.0f);
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
        unsigned expected = 0;
        // Fails once kStopped is set, so no call begins after stop() has set it.
        if (!shared->gate.compare_exchange_strong(expected, kInCall))
            break;
        std::fill(block.begin(), block.end(), 0.0f);
        try {
            shared->render(block.data(), shared->frames, nullptr, 0);
        } catch (const std::exception& e) {
            RealtimeLog::instance().error(engine_log().get(), "Error in virtual audio callback: {}",
                                          e.what());
        } catch (...) {
            RealtimeLog::instance().error(engine_log().get(),
                                          "Error in virtual audio callback: unknown error");
        }
        shared->calls.fetch_add(1);
        shared->gate.fetch_and(~kInCall);

        deadline += shared->period;
        auto now = std::chrono::steady_clock::now();
        if (deadline > now) {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait_until(lock, deadline,
                                    [&] { return (shared->gate.load() & kStopped) != 0; });
        } else {
            deadline = now;  // late: no extra blocks to catch up
        }
    }
}

}  // namespace tarvio
