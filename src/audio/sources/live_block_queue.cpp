#include "audio/sources/live_block_queue.h"

#include <algorithm>

namespace tarvio {

namespace {

// Block entries: as many whole blocks as the limit holds, the newest block
// that may go beyond it, and one more so that a full table never has to
// drop a block the limit would keep.
std::size_t block_entries(std::size_t limit_frames, std::size_t max_block_frames) {
    const std::size_t block = std::max<std::size_t>(max_block_frames, 1);
    return (limit_frames + block - 1) / block + 2;
}

}  // namespace

LiveBlockQueue::LiveBlockQueue(std::size_t limit_frames, std::size_t max_block_frames,
                               std::size_t prefill_frames)
    : limit_frames_(limit_frames),
      prefill_frames_(prefill_frames),
      fifo_(max_block_frames, block_entries(limit_frames, max_block_frames)) {}

void LiveBlockQueue::append(const float* samples, std::size_t frames) noexcept {
    fifo_.push(samples, frames);
    while (fifo_.frames() > limit_frames_ && fifo_.blocks() > 1)
        if (!fifo_.drop_front())
            break;
}

std::size_t LiveBlockQueue::read(float* out, std::size_t frames) noexcept {
    if (rearm_prefill_.exchange(false, std::memory_order_acq_rel))
        prefill_done_ = false;
    if (!prefill_done_ && fifo_.frames() >= prefill_frames_)
        prefill_done_ = true;
    const std::size_t copied = prefill_done_ ? fifo_.pop(out, frames) : 0;
    std::fill(out + copied * 2, out + frames * 2, 0.0f);
    return copied;
}

void LiveBlockQueue::clear() noexcept {
    fifo_.clear();
    rearm_prefill_.store(true, std::memory_order_release);
}

std::size_t LiveBlockQueue::frames() const noexcept {
    return fifo_.frames();
}

bool LiveBlockQueue::has_data() const noexcept {
    return !fifo_.empty();
}

std::size_t LiveBlockQueue::front_block_frames() const noexcept {
    return fifo_.front_frames();
}

}  // namespace tarvio
