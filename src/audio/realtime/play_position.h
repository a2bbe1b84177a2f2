// PlayPosition: a deck's play position in frames, shared between the
// control side (seek, stop, load on the user-interface thread) and the
// render thread, which moves it on by one block at a time.
//
// The position sits in one 64-bit atomic word together with a 16-bit change
// number. Every change from the control side raises the number, and the
// render thread moves the position on only with a compare-and-swap against
// the word it read at the start of its block. So a seek or stop that lands
// while a block is being rendered is never overwritten by that block, even
// when it sets the same position the block started from.
//
// Threads: set() from control threads; load() and advance() on the render
// thread; frames() anywhere.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvio {

class PlayPosition {
  public:
    /// What the render thread read at the start of its block.
    struct Ticket {
        std::uint64_t word = 0;
        std::int64_t frames() const { return static_cast<std::int64_t>(word & kFrameMask); }
    };

    static constexpr std::int64_t kMaxFrames = (std::int64_t{1} << 48) - 1;

    std::int64_t frames() const noexcept { return load().frames(); }
    Ticket load() const noexcept { return Ticket{word_.load(std::memory_order_acquire)}; }

    /// Control side: moves to `frames` (clamped into 0 ... kMaxFrames).
    void set(std::int64_t frames) noexcept {
        std::uint64_t old = word_.load(std::memory_order_relaxed);
        std::uint64_t next;
        do {
            next = (((old >> 48) + 1) << 48) | clamp_(frames);
        } while (!word_.compare_exchange_weak(old, next, std::memory_order_acq_rel));
    }

    /// Render side: moves to `frames` only if nothing changed since `from`.
    bool advance(Ticket from, std::int64_t frames) noexcept {
        std::uint64_t expected = from.word;
        std::uint64_t next = (from.word & ~kFrameMask) | clamp_(frames);
        return word_.compare_exchange_strong(expected, next, std::memory_order_acq_rel);
    }

  private:
    static constexpr std::uint64_t kFrameMask = (std::uint64_t{1} << 48) - 1;
    static std::uint64_t clamp_(std::int64_t frames) noexcept {
        if (frames < 0)
            return 0;
        if (frames > kMaxFrames)
            return static_cast<std::uint64_t>(kMaxFrames);
        return static_cast<std::uint64_t>(frames);
    }

    std::atomic<std::uint64_t> word_{0};
};

}  // namespace tarvio
