// DeckEventRing: what happened to decks on the render thread (a state
// change at the end of a file, the end of playback), carried to the thread
// that calls the decks' hooks. The render thread only records an event in a
// preallocated slot; the reader takes events in the order they were
// recorded. A full ring drops the newest event and counts it.
//
// Sizing: a block reports at most two events per deck (its state change and
// its end of playback), so 128 decks ending in the same block fill 256
// slots; the ring holds four such blocks before the reader must have caught
// up.
//
// Threads: push() on the render thread only (one producer: only one render
// thread runs at a time); pop() on the delivering thread only; empty() and
// dropped() on any thread. Nothing here allocates, locks or waits.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/decks/deck.h"

namespace tarvio {

struct DeckEvent {
    enum class Kind : std::uint8_t { state_change, playback_end, read_late };

    Kind kind = Kind::state_change;
    Deck::State old_state = Deck::State::empty;  // state_change only
    Deck::State new_state = Deck::State::empty;  // state_change only
    Deck* deck = nullptr;
};

class DeckEventRing {
  public:
    static constexpr std::uint32_t kCapacity = 1024;  // a power of two

    // --- For the writer only (render thread) ---
    /// Records the event; false when the ring is full (the event is dropped
    /// and counted).
    bool push(const DeckEvent& event) noexcept {
        const std::uint32_t write = write_.load(std::memory_order_relaxed);
        if (write - read_.load(std::memory_order_acquire) >= kCapacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        events_[write % kCapacity] = event;
        // seq_cst: ordered before the writer's look at the reader's sleep flag.
        write_.store(write + 1, std::memory_order_seq_cst);
        return true;
    }

    // --- For the reader only (delivering thread) ---
    /// Takes the oldest event; false when there is none.
    bool pop(DeckEvent& event) noexcept {
        const std::uint32_t read = read_.load(std::memory_order_relaxed);
        if (read == write_.load(std::memory_order_acquire))
            return false;
        event = events_[read % kCapacity];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

    // --- Either side ---
    bool empty() const noexcept {
        return read_.load(std::memory_order_seq_cst) == write_.load(std::memory_order_seq_cst);
    }
    /// Events dropped because the ring was full.
    std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

  private:
    std::array<DeckEvent, kCapacity> events_{};
    alignas(64) std::atomic<std::uint32_t> write_{0};
    alignas(64) std::atomic<std::uint32_t> read_{0};
    alignas(64) std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace tarvio
