#include "audio/sources/live_block_queue.h"

#include <algorithm>

namespace tarvio {

namespace {

// Block entries for many short blocks (a decoder's last block is short).
std::size_t block_entries(std::size_t limit_frames, std::size_t max_block_frames) {
    return (limit_frames + max_block_frames) / std::max<std::size_t>(max_block_frames / 4, 1) + 16;
}

}  // namespace

LiveBlockQueue::LiveBlockQueue(std::size_t limit_frames, std::size_t max_block_frames,
                               std::size_t prefill_frames)
    : limit_frames_(limit_frames),
      prefill_frames_(prefill_frames),
      // A block is appended before the oldest are dropped: room for one more.
      fifo_(limit_frames + max_block_frames, block_entries(limit_frames, max_block_frames)) {}

void LiveBlockQueue::append(const float* samples, std::size_t frames) noexcept {
    std::lock_guard<std::mutex> lock(lock_);
    fifo_.push(samples, frames);
    while (fifo_.frames() > limit_frames_ && fifo_.blocks() > 1)
        fifo_.drop_front();
}

std::size_t LiveBlockQueue::read(float* out, std::size_t frames) noexcept {
    std::size_t copied = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!prefill_done_ && fifo_.frames() >= prefill_frames_)
            prefill_done_ = true;
        if (prefill_done_)
            copied = fifo_.pop(out, frames);
    }
    std::fill(out + copied * 2, out + frames * 2, 0.0f);
    return copied;
}

void LiveBlockQueue::clear() noexcept {
    std::lock_guard<std::mutex> lock(lock_);
    fifo_.clear();
    prefill_done_ = false;
}

std::size_t LiveBlockQueue::frames() const noexcept {
    std::lock_guard<std::mutex> lock(lock_);
    return fifo_.frames();
}

bool LiveBlockQueue::has_data() const noexcept {
    std::lock_guard<std::mutex> lock(lock_);
    return !fifo_.empty();
}

std::size_t LiveBlockQueue::front_block_frames() const noexcept {
    std::lock_guard<std::mutex> lock(lock_);
    return fifo_.front_frames();
}

}  // namespace tarvio
