#include "audio/realtime/stereo_block_fifo.h"

#include <algorithm>
#include <cstring>

namespace tarvio {

StereoBlockFifo::StereoBlockFifo(std::size_t frame_capacity, std::size_t block_capacity)
    : samples_(std::max<std::size_t>(frame_capacity, 1) * 2),
      lengths_(std::max<std::size_t>(block_capacity, 1)),
      frame_capacity_(std::max<std::size_t>(frame_capacity, 1)) {}

void StereoBlockFifo::push(const float* samples, std::size_t frames) noexcept {
    if (frames == 0)
        return;
    if (frames > frame_capacity_) {
        samples += (frames - frame_capacity_) * 2;
        frames = frame_capacity_;
    }
    while (block_count_ > 0 &&
           (frames_ + frames > frame_capacity_ || block_count_ == lengths_.size()))
        drop_front();
    copy_in_(samples, frames);
    lengths_[(block_head_ + block_count_) % lengths_.size()] = frames;
    ++block_count_;
    frames_ += frames;
}

void StereoBlockFifo::copy_in_(const float* samples, std::size_t frames) noexcept {
    const std::size_t tail = (head_ + frames_) % frame_capacity_;
    const std::size_t first = std::min(frames, frame_capacity_ - tail);
    std::memcpy(samples_.data() + tail * 2, samples, first * 2 * sizeof(float));
    if (first < frames)
        std::memcpy(samples_.data(), samples + first * 2, (frames - first) * 2 * sizeof(float));
}

std::size_t StereoBlockFifo::pop(float* out, std::size_t frames) noexcept {
    std::size_t copied = 0;
    while (copied < frames && block_count_ > 0) {
        std::size_t& front = lengths_[block_head_];
        const std::size_t take = std::min(front, frames - copied);
        const std::size_t first = std::min(take, frame_capacity_ - head_);
        std::memcpy(out + copied * 2, samples_.data() + head_ * 2, first * 2 * sizeof(float));
        if (first < take)
            std::memcpy(out + (copied + first) * 2, samples_.data(),
                        (take - first) * 2 * sizeof(float));
        head_ = (head_ + take) % frame_capacity_;
        frames_ -= take;
        copied += take;
        front -= take;
        if (front == 0) {
            block_head_ = (block_head_ + 1) % lengths_.size();
            --block_count_;
        }
    }
    return copied;
}

void StereoBlockFifo::drop_front() noexcept {
    if (block_count_ == 0)
        return;
    const std::size_t front = lengths_[block_head_];
    head_ = (head_ + front) % frame_capacity_;
    frames_ -= front;
    block_head_ = (block_head_ + 1) % lengths_.size();
    --block_count_;
}

void StereoBlockFifo::clear() noexcept {
    head_ = 0;
    frames_ = 0;
    block_head_ = 0;
    block_count_ = 0;
}

std::size_t StereoBlockFifo::front_frames() const noexcept {
    return block_count_ == 0 ? 0 : lengths_[block_head_];
}

}  // namespace tarvio
