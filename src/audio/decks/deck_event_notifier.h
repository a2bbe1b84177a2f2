// DeckEventNotifier: calls the decks' hooks (on_state_change,
// on_playback_end) for what happened to them on the render thread, on a
// thread of its own, so that no hook ever runs on the render thread. The
// render thread records an event in a DeckEventRing and, when the notifier
// sleeps, wakes it through a semaphore (a lock-free counter and a futex
// wake-up: no allocation, no lock). The notifier then calls the hooks in the
// order the events were recorded, a few microseconds later.
//
// One notifier serves every deck of a mixer; a deck made on its own gets a
// notifier of its own.
//
// Threads: record() on the render thread only; wait_delivered() and stop()
// on any other thread; the hooks run on the notifier's thread, started by
// the constructor and ended by stop() or the destructor after it has
// delivered every event recorded before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <thread>

#include "audio/decks/deck_event_ring.h"

namespace tarvio {

class DeckEventNotifier {
  public:
    DeckEventNotifier();
    /// Runs stop().
    ~DeckEventNotifier();
    DeckEventNotifier(const DeckEventNotifier&) = delete;
    DeckEventNotifier& operator=(const DeckEventNotifier&) = delete;

    /// Records an event for delivery (render thread; never blocks).
    void record(const DeckEvent& event) noexcept;

    /// Waits until every event recorded before this call has been delivered
    /// (tests, shutdown). Not on the notifier's own thread.
    void wait_delivered();

    /// Delivers what is pending and ends the thread; events recorded later
    /// are not delivered. The decks must outlive this call.
    void stop();

    /// Events lost because the ring was full.
    std::uint64_t dropped() const noexcept { return ring_.dropped(); }

  private:
    void run_();
    void deliver_pending_();

    DeckEventRing ring_;
    std::atomic<std::uint64_t> recorded_{0};  // render thread writes
    std::atomic<bool> sleeping_{false};       // the notifier waits on wake_
    std::counting_semaphore<> wake_{0};
    std::atomic<bool> stopping_{false};

    std::mutex delivered_mutex_;  // guards delivered_, held briefly
    std::condition_variable delivered_changed_;
    std::uint64_t delivered_ = 0;
    std::uint64_t dropped_reported_ = 0;  // notifier thread

    std::mutex stop_mutex_;  // serialises stop()
    std::thread thread_;
};

}  // namespace tarvio
