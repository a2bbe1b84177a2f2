#include "audio/realtime/deferred_releaser.h"

#include <chrono>

namespace tarvio {

// Why a zero reader count is enough: retire() runs after the old pointer was
// replaced (a sequentially consistent store), and the reader count is read
// after that. A render block that enters after that moment (its increment
// comes later in the single order of sequentially consistent operations)
// reads the new pointer. So once the count is seen at zero, no block still
// holds the old one.

DeferredReleaser::DeferredReleaser() : thread_([this] { run_(); }) {}

DeferredReleaser::~DeferredReleaser() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    retired_.clear();
}

void DeferredReleaser::retire(std::shared_ptr<const void> object) {
    if (!object)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        retired_.push_back(std::move(object));
    }
    wake_.notify_all();
}

std::size_t DeferredReleaser::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retired_.size();
}

void DeferredReleaser::wait_until_empty() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!retired_.empty() && !stopping_) {
        wake_.notify_all();
        emptied_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

bool DeferredReleaser::release_if_idle_() {
    std::vector<std::shared_ptr<const void>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (retired_.empty())
            return true;
        if (readers_.load(std::memory_order_seq_cst) != 0)
            return false;
        batch.swap(retired_);
    }
    batch.clear();  // the last references go here, off the render thread
    emptied_.notify_all();
    return true;
}

void DeferredReleaser::run_() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (retired_.empty()) {
            emptied_.notify_all();
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        bool done = release_if_idle_();
        lock.lock();
        // A render block is running: look again shortly (blocks last
        // milliseconds, and the render thread is idle most of the time).
        if (!done)
            wake_.wait_for(lock, std::chrono::milliseconds(2));
    }
}

}  // namespace tarvio
