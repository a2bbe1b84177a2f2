#include "audio/realtime/stereo_block_fifo.h"

#include <algorithm>
#include <cstring>

namespace tarvio {

namespace {

std::uint64_t pack_taken(std::uint64_t seq, std::size_t frames) {
    return (seq << 32) | static_cast<std::uint32_t>(frames);
}

}  // namespace

// Why the producer never writes into a slot the consumer is copying: the
// consumer announces the slot in reading_, then checks that its block is
// still the front (both sequentially consistent). The producer chooses a
// slot after loading read_ and then reading_ (likewise). If the consumer's
// check came before the block left the queue, its announcement comes before
// the producer's load of reading_, which therefore sees it; if the check
// came after, the consumer sees the block gone and copies nothing. With at
// most `capacity_ - 1` blocks queued when the producer chooses, the two
// slots holding the oldest blocks are not queued, and at most one of them
// is announced.

StereoBlockFifo::StereoBlockFifo(std::size_t max_block_frames, std::size_t block_capacity)
    : max_block_frames_(std::max<std::size_t>(max_block_frames, 1)),
      capacity_(std::max<std::size_t>(block_capacity, 1)),
      samples_(new float[(capacity_ + 1) * max_block_frames_ * 2]()),
      entries_(new Entry[capacity_]),
      slot_written_(capacity_ + 1, 0) {}

void StereoBlockFifo::push(const float* samples, std::size_t frames) noexcept {
    if (frames == 0)
        return;
    if (frames > max_block_frames_) {
        samples += (frames - max_block_frames_) * 2;
        frames = max_block_frames_;
    }
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    while (w - read_.load(std::memory_order_seq_cst) >= capacity_)
        drop_front();
    const std::uint32_t busy = reading_.load(std::memory_order_seq_cst);
    std::uint32_t slot = 0;
    std::uint64_t oldest = UINT64_MAX;
    for (std::uint32_t s = 0; s < slot_written_.size(); ++s) {
        if (s != busy && slot_written_[s] < oldest) {
            oldest = slot_written_[s];
            slot = s;
        }
    }
    std::memcpy(slot_data_(slot), samples, frames * 2 * sizeof(float));
    slot_written_[slot] = w + 1;
    Entry& entry = entries_[w % capacity_];
    entry.slot.store(slot, std::memory_order_relaxed);
    entry.frames.store(static_cast<std::uint32_t>(frames), std::memory_order_relaxed);
    write_.store(w + 1, std::memory_order_release);
}

bool StereoBlockFifo::drop_front() noexcept {
    std::uint64_t r = read_.load(std::memory_order_seq_cst);
    if (r == write_.load(std::memory_order_acquire))
        return false;
    // When this fails the consumer has just taken the front block whole:
    // the front is gone either way.
    read_.compare_exchange_strong(r, r + 1, std::memory_order_seq_cst);
    return true;
}

bool StereoBlockFifo::retire_front_(std::uint64_t seq) noexcept {
    std::uint64_t expected = seq;
    return read_.compare_exchange_strong(expected, seq + 1, std::memory_order_seq_cst);
}

std::size_t StereoBlockFifo::pop(float* out, std::size_t frames) noexcept {
    std::size_t copied = 0;
    while (copied < frames) {
        const std::uint64_t r = read_.load(std::memory_order_seq_cst);
        if (r == write_.load(std::memory_order_acquire))
            break;
        const Entry& entry = entries_[r % capacity_];
        const std::uint32_t slot = entry.slot.load(std::memory_order_relaxed);
        const std::size_t length = entry.frames.load(std::memory_order_relaxed);
        reading_.store(slot, std::memory_order_seq_cst);
        if (read_.load(std::memory_order_seq_cst) != r)
            continue;  // dropped meanwhile: look at the new front
        const std::size_t offset = front_seq_ == r ? std::min(front_offset_, length) : 0;
        const std::size_t take = std::min(length - offset, frames - copied);
        std::memcpy(out + copied * 2, slot_data_(slot) + offset * 2, take * 2 * sizeof(float));
        copied += take;
        if (offset + take == length) {
            retire_front_(r);  // fails only when the producer dropped it meanwhile
            front_seq_ = r + 1;
            front_offset_ = 0;
        } else {
            front_seq_ = r;
            front_offset_ = offset + take;
        }
        front_taken_.store(pack_taken(front_seq_, front_offset_), std::memory_order_release);
    }
    reading_.store(kNoSlot, std::memory_order_release);
    return copied;
}

void StereoBlockFifo::clear() noexcept {
    std::uint64_t r = read_.load(std::memory_order_seq_cst);
    while (r < write_.load(std::memory_order_acquire) &&
           !read_.compare_exchange_weak(r, write_.load(std::memory_order_acquire),
                                        std::memory_order_seq_cst)) {
    }
}

// The counts load front_taken_ before read_: the consumer publishes what it
// took from a block only while that block is the front, so either the two
// belong together, or the front has moved on since and counts whole, as it
// did the moment it became the front. Either way the count is one the
// queue really had, never more than that; the producer's limit relies on it.
std::size_t StereoBlockFifo::taken_from_(std::uint64_t taken, std::uint64_t seq) {
    return (taken >> 32) == (seq & 0xffffffffu) ? static_cast<std::uint32_t>(taken) : 0;
}

std::size_t StereoBlockFifo::frames() const noexcept {
    const std::uint64_t taken_word = front_taken_.load(std::memory_order_acquire);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    if (w <= r)
        return 0;
    const std::uint64_t count = std::min<std::uint64_t>(w - r, capacity_);
    std::size_t total = 0;
    for (std::uint64_t s = r; s < r + count; ++s)
        total += entries_[s % capacity_].frames.load(std::memory_order_relaxed);
    const std::size_t taken = taken_from_(taken_word, r);
    return total > taken ? total - taken : 0;
}

std::size_t StereoBlockFifo::blocks() const noexcept {
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    return w > r ? static_cast<std::size_t>(std::min<std::uint64_t>(w - r, capacity_)) : 0;
}

std::size_t StereoBlockFifo::front_frames() const noexcept {
    const std::uint64_t taken_word = front_taken_.load(std::memory_order_acquire);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    if (r >= write_.load(std::memory_order_acquire))
        return 0;
    const std::size_t length = entries_[r % capacity_].frames.load(std::memory_order_relaxed);
    const std::size_t taken = taken_from_(taken_word, r);
    return length > taken ? length - taken : 0;
}

}  // namespace tarvio
