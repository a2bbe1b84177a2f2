/*
 * Moves interleaved float frames from the render thread to a writer thread through one
 * preallocated ring, addressed by two ever-growing frame positions, write_ and read_, whose
 * difference is the amount held. push() acts on the current mode: while buffering or growing it
 * appends whole pre-roll blocks and records each block's end in block_ends_, so old audio is
 * dropped block by block. While recording it appends live frames that read() takes from the front.
 * Control methods change mode only through hand_over_, which waits out any push that may have seen
 * the old mode, and only then do they touch read_ and the block list themselves.
 */
#include "audio/recording/recording_buffer.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace tarvio {

RecordingBuffer::RecordingBuffer(int channels, std::size_t capacity_frames, std::size_t max_blocks)
    : channels_(std::max(channels, 1)), block_ends_(std::max<std::size_t>(max_blocks, 1), 0) {
    // A zero capacity becomes one frame, so the modulo in write_frames_ and read() never divides
    // by zero.
    const std::size_t capacity = std::max<std::size_t>(capacity_frames, 1);
    // Zero-filled here, so that the render thread never takes the page
    // faults of memory touched for the first time.
    owned_storage_.reset(
        new Storage{PrefaultedSamples(capacity * static_cast<std::size_t>(channels_)), capacity});
    // The ring that the render and writer threads load is the object owned_storage_ keeps alive;
    // grow() replaces both together.
    storage_.store(owned_storage_.get());
    capacity_.store(capacity);
}

RecordingBuffer::~RecordingBuffer() = default;

// ---- Render thread -----------------------------------------------------------

void RecordingBuffer::push(const float* block, std::size_t frames, Accept accept) noexcept {
    if (block == nullptr || frames == 0)
        return;
    // Set before the mode is read, so a hand_over_ that stores a new mode and then finds in_push_
    // false knows any later push sees the new mode.
    in_push_.store(true, std::memory_order_seq_cst);
    switch (mode_.load(std::memory_order_seq_cst)) {
        case Mode::buffering:
            // Accept::live blocks are ignored while only pre-roll is taken; likewise
            // Accept::pre_roll blocks are ignored while recording.
            if (accept != Accept::live)
                push_pre_roll_(block, frames, false);
            break;
        case Mode::growing:
            if (accept != Accept::live)
                push_pre_roll_(block, frames, true);
            break;
        case Mode::recording:
            if (accept != Accept::pre_roll)
                push_live_(block, frames);
            break;
        // Nothing new is taken, so read() can empty what is left.
        case Mode::draining:
            break;
    }
    in_push_.store(false, std::memory_order_release);
}

void RecordingBuffer::write_frames_(Storage& storage, std::uint64_t position, const float* block,
                                    std::size_t frames) noexcept {
    const auto ch = static_cast<std::size_t>(channels_);
    // Example: capacity 100, position 250, 70 frames: start is 50, the first 50 frames fill slots
    // 50-99 and the remaining 20 wrap to slots 0-19.
    const std::size_t start = static_cast<std::size_t>(position % storage.capacity);
    const std::size_t first = std::min(frames, storage.capacity - start);
    std::memcpy(storage.samples.data() + start * ch, block, first * ch * sizeof(float));
    if (first < frames)
        std::memcpy(storage.samples.data(), block + first * ch,
                    (frames - first) * ch * sizeof(float));
}

void RecordingBuffer::push_pre_roll_(const float* block, std::size_t frames,
                                     bool keep_all) noexcept {
    // keep_all (growing): the control side copies the buffered frames
    // meanwhile, so nothing old may be dropped or overwritten.
    Storage* storage = storage_.load(std::memory_order_acquire);
    // While growing, the block must fit both rings, so the smaller capacity bounds how much may be
    // held.
    Storage* target = keep_all ? grow_target_ : nullptr;
    std::size_t capacity = storage->capacity;
    if (target != nullptr)
        capacity = std::min(capacity, target->capacity);
    const std::size_t limit = limit_.load(std::memory_order_relaxed);
    const std::uint64_t w = write_.load(std::memory_order_relaxed);

    if (!keep_all && (frames > limit || frames > capacity)) {
        // Nothing is kept (limit 0), or a single block longer than the
        // limit, which would be dropped at once.
        read_.store(w, std::memory_order_relaxed);
        clear_blocks_();
        return;
    }
    // Drops oldest blocks until the new block fits in both frames and block_ends_ slots. Example:
    // capacity 1000, 900 held in blocks of 300, a push of 256: 900+256 exceeds 1000, so the oldest
    // 300 go and 600+256 fits.
    while (w - read_.load(std::memory_order_relaxed) + frames > capacity ||
           block_count_ == block_ends_.size()) {
        // While growing, dropping would move read_ under the copy in grow(); with no blocks left
        // nothing can be dropped. Either way the new block is lost and counted.
        if (keep_all || block_count_ == 0) {
            overflow_frames_.fetch_add(frames, std::memory_order_relaxed);
            return;
        }
        drop_oldest_block_();
    }
    write_frames_(*storage, w, block, frames);
    if (target != nullptr)
        write_frames_(*target, w, block, frames);
    // The end goes into the slot after the newest block; the slot index wraps at the size of
    // block_ends_.
    block_ends_[(first_block_ + block_count_) % block_ends_.size()] = w + frames;
    ++block_count_;
    // Stored with release after the samples are written, so a thread acquiring write_ sees those
    // samples.
    write_.store(w + frames, std::memory_order_release);
    if (!keep_all)
        trim_pre_roll_(w + frames, limit);
}

void RecordingBuffer::push_live_(const float* block, std::size_t frames) noexcept {
    Storage* storage = storage_.load(std::memory_order_acquire);
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    // Free space is capacity minus the w - r frames still queued; a block that does not fit
    // entirely is dropped whole, not split.
    if (storage->capacity - (w - r) < frames) {
        overflow_frames_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    write_frames_(*storage, w, block, frames);
    write_.store(w + frames, std::memory_order_release);
}

void RecordingBuffer::drop_oldest_block_() noexcept {
    if (block_count_ == 0)
        return;
    // Moving read_ to the end of the oldest block frees exactly that block's frames.
    read_.store(block_ends_[first_block_ % block_ends_.size()], std::memory_order_release);
    ++first_block_;
    --block_count_;
}

void RecordingBuffer::trim_pre_roll_(std::uint64_t end, std::size_t limit) noexcept {
    // Example: limit 500, end 1200, blocks ending at 800, 1000, 1200, read_ 600: 600 exceeds 500
    // so read_ becomes 800, then 400 is within the limit and the loop stops.
    while (block_count_ > 0 && end - read_.load(std::memory_order_relaxed) > limit)
        drop_oldest_block_();
}

void RecordingBuffer::clear_blocks_() noexcept {
    first_block_ = 0;
    block_count_ = 0;
}

// ---- Writer thread -------------------------------------------------------------

std::size_t RecordingBuffer::read(float* out, std::size_t max_frames) noexcept {
    Storage* storage = storage_.load(std::memory_order_acquire);
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    // w - r frames wait; at most max_frames are copied, in two runs when they wrap past the ring's
    // end.
    const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(w - r, max_frames));
    if (frames == 0)
        return 0;
    const auto ch = static_cast<std::size_t>(channels_);
    const std::size_t start = static_cast<std::size_t>(r % storage->capacity);
    const std::size_t first = std::min(frames, storage->capacity - start);
    std::memcpy(out, storage->samples.data() + start * ch, first * ch * sizeof(float));
    if (first < frames)
        std::memcpy(out + first * ch, storage->samples.data(),
                    (frames - first) * ch * sizeof(float));
    // Released after the copy, so push_live_ may reuse these slots only once their samples are
    // taken.
    read_.store(r + frames, std::memory_order_release);
    return frames;
}

// ---- Control side ----------------------------------------------------------------

void RecordingBuffer::hand_over_(Mode mode) {
    // Paired with push(): either a push sees the new mode, or it has begun
    // before the store and in_push_ stays set until it is done.
    mode_.store(mode, std::memory_order_seq_cst);
    // Yields instead of locking so push() never blocks; the wait ends when the push already under
    // way clears in_push_.
    while (in_push_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

void RecordingBuffer::set_limit(std::size_t frames) noexcept {
    limit_.store(frames, std::memory_order_relaxed);
}

std::size_t RecordingBuffer::begin_recording() {
    std::lock_guard<std::mutex> lock(control_mutex_);
    // Only buffering can start a recording; in any other mode this returns 0 and changes nothing.
    if (mode_.load() != Mode::buffering)
        return 0;
    hand_over_(Mode::recording);
    // The render thread may already be appending live blocks. The pre-roll
    // ends where its last buffered block ends (block_ends_ and read_ are no
    // longer touched by the render thread); it is trimmed to a limit that
    // was lowered since the last push.
    const std::uint64_t end =
        block_count_ > 0 ? block_ends_[(first_block_ + block_count_ - 1) % block_ends_.size()]
                         : read_.load(std::memory_order_acquire);
    const std::size_t limit = limit_.load(std::memory_order_relaxed);
    // A limit of 0 discards the whole pre-roll by moving read_ to its end.
    if (limit == 0)
        read_.store(end, std::memory_order_release);
    trim_pre_roll_(end, limit);
    // The block list is not used while recording; the next buffering starts it empty.
    clear_blocks_();
    // Example: end 5000, read_ 4520 after trimming: 480 frames of pre-roll lead the queue.
    return static_cast<std::size_t>(end - read_.load(std::memory_order_relaxed));
}

void RecordingBuffer::stop_input() {
    std::lock_guard<std::mutex> lock(control_mutex_);
    // Only a recording can be stopped; in other modes this does nothing.
    if (mode_.load() == Mode::recording)
        hand_over_(Mode::draining);
}

void RecordingBuffer::reset_to_buffering() {
    std::lock_guard<std::mutex> lock(control_mutex_);
    if (mode_.load() == Mode::recording)
        hand_over_(Mode::draining);
    if (mode_.load() != Mode::draining)
        return;
    // Discards whatever the writer has not read; the render thread adds nothing while draining, so
    // write_ does not move here.
    read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
    clear_blocks_();
    // Stored last, so the render thread sees buffering only after read_ and the block list are
    // reset.
    mode_.store(Mode::buffering, std::memory_order_seq_cst);
}

bool RecordingBuffer::grow(std::size_t capacity_frames) {
    std::lock_guard<std::mutex> lock(control_mutex_);
    if (mode_.load() != Mode::buffering)
        return false;
    Storage* old = owned_storage_.get();
    // A capacity no larger than the current one counts as success with nothing done.
    if (capacity_frames <= old->capacity)
        return true;
    const auto ch = static_cast<std::size_t>(channels_);
    auto bigger = std::unique_ptr<Storage>(
        new Storage{PrefaultedSamples(capacity_frames * ch), capacity_frames});
    // Set before hand_over_, whose seq_cst mode store makes it visible to push_pre_roll_.
    grow_target_ = bigger.get();
    // From here every new block goes into both rings and nothing old is
    // dropped, so the frames before `end` can be copied undisturbed.
    hand_over_(Mode::growing);
    // Blocks pushed from here on land in both rings, so only frames before end need copying; read_
    // does not move because nothing is dropped while growing.
    const std::uint64_t end = write_.load(std::memory_order_acquire);
    for (std::uint64_t pos = read_.load(std::memory_order_acquire); pos < end;) {
        const std::size_t at = static_cast<std::size_t>(pos % old->capacity);
        const std::size_t run =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - pos, old->capacity - at));
        // Copying to the same absolute positions keeps every frame's ring index right for the new
        // capacity.
        write_frames_(*bigger, pos, old->samples.data() + at * ch, run);
        pos += run;
    }
    // Published before leaving growing, so the first buffering push already writes into the new
    // ring.
    storage_.store(bigger.get(), std::memory_order_release);
    capacity_.store(capacity_frames);
    // After this hand-over no push still uses the old ring, so grow_target_ is cleared and the
    // move frees the old storage.
    hand_over_(Mode::buffering);
    grow_target_ = nullptr;
    owned_storage_ = std::move(bigger);
    return true;
}

// ---- Queries ---------------------------------------------------------------------

std::size_t RecordingBuffer::capacity() const noexcept {
    return capacity_.load();
}

std::size_t RecordingBuffer::buffered_frames() const noexcept {
    const Mode mode = mode_.load(std::memory_order_acquire);
    // Outside buffering and growing the ring holds queued audio, not pre-roll, so 0 is reported.
    if (mode != Mode::buffering && mode != Mode::growing)
        return 0;
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    // The two loads are not one snapshot; 0 is returned rather than a wrapped difference if they
    // are seen out of step.
    return w > r ? static_cast<std::size_t>(w - r) : 0;
}

std::size_t RecordingBuffer::queued_frames() const noexcept {
    const Mode mode = mode_.load(std::memory_order_acquire);
    if (mode != Mode::recording && mode != Mode::draining)
        return 0;
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    const std::uint64_t w = write_.load(std::memory_order_acquire);
    return w > r ? static_cast<std::size_t>(w - r) : 0;
}

}  // namespace tarvio
