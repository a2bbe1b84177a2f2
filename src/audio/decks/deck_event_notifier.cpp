// DeckEventNotifier: the thread that calls deck hooks for render-thread events.
#include "audio/decks/deck_event_notifier.h"

#include "utils/audio_loggers.h"

namespace tarvio {

DeckEventNotifier::DeckEventNotifier() : thread_([this] { run_(); }) {}

DeckEventNotifier::~DeckEventNotifier() {
    stop();
}

void DeckEventNotifier::record(const DeckEvent& event) noexcept {
    if (!ring_.push(event))
        return;
    recorded_.fetch_add(1, std::memory_order_relaxed);
    // The ring's write (seq_cst) comes before this look; the notifier sets
    // the flag before its last look at the ring: one of the two sees the
    // other.
    if (sleeping_.exchange(false, std::memory_order_seq_cst))
        wake_.release();
}

void DeckEventNotifier::wait_delivered() {
    const std::uint64_t target = recorded_.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> lock(delivered_mutex_);
    delivered_changed_.wait(lock, [&] { return delivered_ >= target || !thread_.joinable(); });
}

void DeckEventNotifier::stop() {
    std::lock_guard<std::mutex> guard(stop_mutex_);
    if (!thread_.joinable())
        return;
    stopping_.store(true, std::memory_order_seq_cst);
    wake_.release();
    thread_.join();
    std::lock_guard<std::mutex> lock(delivered_mutex_);
    delivered_changed_.notify_all();
}

void DeckEventNotifier::run_() {
    for (;;) {
        deliver_pending_();
        if (stopping_.load(std::memory_order_seq_cst)) {
            deliver_pending_();  // what came in while the last batch ran
            return;
        }
        sleeping_.store(true, std::memory_order_seq_cst);
        if (!ring_.empty() || stopping_.load(std::memory_order_seq_cst)) {
            // A wake-up may already be on its way; it only ends a later wait early.
            sleeping_.store(false, std::memory_order_seq_cst);
            continue;
        }
        wake_.acquire();
    }
}

void DeckEventNotifier::deliver_pending_() {
    DeckEvent event;
    while (ring_.pop(event)) {
        if (event.deck != nullptr)
            event.deck->deliver_event(event);
        std::lock_guard<std::mutex> lock(delivered_mutex_);
        ++delivered_;
        delivered_changed_.notify_all();
    }
    const std::uint64_t dropped = ring_.dropped();
    if (dropped != dropped_reported_) {
        deck_log()->warn("Deck events lost (the notifier fell behind): {}",
                         dropped - dropped_reported_);
        dropped_reported_ = dropped;
    }
}

}  // namespace tarvio
