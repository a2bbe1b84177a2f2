// FileReader: the head, the ring and the reader thread.
#include "audio/decoding/file_reader.h"

#include <algorithm>
#include <cmath>

#include "audio/decoding/decoding_log.h"

namespace tarvio {

namespace {

/// Frames decoded per step of the reader thread.
constexpr std::int64_t kStepFrames = 8192;
/// How long the reader waits for a source that is still growing (a cache
/// that ffmpeg is still writing).
constexpr std::chrono::milliseconds kGrowingPause{20};
// Largest count the 24-bit count field of pack_ holds; the ring is capped to it so a window's
// count always fits.
constexpr std::int64_t kMaxWindowCount = 0xFFFFFF;

std::int64_t seconds_to_frames(double seconds, int rate) {
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

}  // namespace

// Resident: the head points straight at the decoded samples and covers the whole file, and no
// thread is started.
FileReader::FileReader(std::shared_ptr<const DecodedAudio> audio)
    : sample_rate_(audio ? audio->sample_rate : 0), audio_(std::move(audio)) {
    if (audio_) {
        resident_length_ = static_cast<std::int64_t>(audio_->frames());
        head_data_ = audio_->samples.data();
        head_frames_.store(resident_length_);
    }
    at_end_.store(true);
}

// At 48000 Hz the ring is 288000 frames, ahead 240000 and behind 288000 - 240000 - 8192 = 39808,
// so both stretches and one step fit the ring.
FileReader::FileReader(std::unique_ptr<FrameSource> source, int sample_rate)
    : sample_rate_(sample_rate), source_(std::move(source)) {
    const int rate = std::max(sample_rate_, 1);
    const std::int64_t length = source_->length();
    head_capacity_ = seconds_to_frames(kHeadSeconds, rate);
    // A file whose final length is shorter than two seconds gets a head of just its size.
    if (source_->length_final())
        head_capacity_ = std::min(head_capacity_, length);
    ring_frames_ = std::min(seconds_to_frames(kRingSeconds, rate), kMaxWindowCount);
    ahead_frames_ = std::min(seconds_to_frames(kAheadSeconds, rate), ring_frames_ - kStepFrames);
    behind_frames_ = std::max<std::int64_t>(0, ring_frames_ - ahead_frames_ - kStepFrames);
    step_frames_ = kStepFrames;
    // Written now, so that every page is in memory before the render thread
    // may touch it.
    head_.assign(static_cast<std::size_t>(head_capacity_) * 2, 0.0f);
    head_data_ = head_.data();
    // The ring is needed only when the file may run past the head; otherwise it stays empty and
    // step_ does nothing.
    if (!source_->length_final() || length > head_capacity_)
        ring_.assign(static_cast<std::size_t>(ring_frames_) * 2, 0.0f);
    window_own_ = {head_capacity_, 0};
    window_.store(pack_(window_own_));
    thread_ = std::thread([this] { run_(); });
}

FileReader::~FileReader() {
    // Only a streaming reader has a thread; stop_ is set before the wake, so a thread sleeping in
    // wait sees it on waking and leaves run_.
    if (thread_.joinable()) {
        stop_.store(true);
        wake_reader_();
        thread_.join();
    }
}

std::int64_t FileReader::length() const noexcept {
    return source_ ? source_->length() : resident_length_;
}

bool FileReader::length_final() const noexcept {
    return source_ ? source_->length_final() : true;
}

double FileReader::duration_seconds() const noexcept {
    return sample_rate_ > 0 ? static_cast<double>(length()) / sample_rate_ : 0.0;
}

int FileReader::file_sample_rate() const noexcept {
    return source_ ? source_->file_sample_rate() : sample_rate_;
}

int FileReader::file_channels() const noexcept {
    return source_ ? source_->file_channels() : 2;
}

std::string FileReader::error() const {
    return failed() ? error_ : std::string();
}

std::uint64_t FileReader::bytes_read() const noexcept {
    return source_ ? source_->bytes_read() : 0;
}

bool FileReader::ready_at(std::int64_t frame) const noexcept {
    if (frame < head_frames_.load(std::memory_order_acquire))
        return true;
    const Window w = unpack_(window_.load(std::memory_order_acquire));
    return frame >= w.start && frame < w.start + w.count;
}

void FileReader::prefetch(std::int64_t frame) noexcept {
    if (!source_)
        return;
    interest_.store(std::max<std::int64_t>(frame, 0), std::memory_order_release);
    wake_reader_();
}

// Polls every millisecond; gives up at once on failure or on a frame past a final length, since
// such a frame never becomes ready.
bool FileReader::wait_ready(std::int64_t frame, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready_at(frame)) {
        if (failed() || (length_final() && frame >= length()) ||
            std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void FileReader::begin_read() noexcept {
    // seq_cst: the reader thread, which moves the window first and then
    // looks at reading_, either sees this read or is seen by it.
    reading_.store(true, std::memory_order_seq_cst);
    // The window and head are copied once per read, so every span in this read uses the same view
    // even while the reader thread grows them.
    read_window_ = unpack_(window_.load(std::memory_order_seq_cst));
    read_head_ = head_frames_.load(std::memory_order_acquire);
}

FileReader::Span FileReader::span(std::int64_t frame, std::size_t max) const noexcept {
    if (frame < 0 || max == 0)
        return {};
    if (frame < read_head_) {
        const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(max), read_head_ - frame);
        return {head_data_ + frame * 2, static_cast<std::size_t>(n)};
    }
    const std::int64_t end = read_window_.start + read_window_.count;
    if (frame < read_window_.start || frame >= end)
        return {};
    // The ring is indexed by frame modulo its size and a span stops at the ring's end: with 288000
    // ring frames, frame 287900 and max 512 give 100 frames.
    const std::int64_t slot = frame % ring_frames_;
    const std::int64_t n =
        std::min({static_cast<std::int64_t>(max), end - frame, ring_frames_ - slot});
    return {ring_.data() + slot * 2, static_cast<std::size_t>(n)};
}

FileReader::Span FileReader::prefetch_span(std::int64_t frame, std::size_t max) const noexcept {
    if (frame < 0 || max == 0)
        return {};
    // Relaxed loads suffice: the result only says where to prefetch memory, and no sample is read
    // through it.
    const std::int64_t head = head_frames_.load(std::memory_order_relaxed);
    if (frame < head) {
        const auto n = std::min<std::int64_t>(static_cast<std::int64_t>(max), head - frame);
        return {head_data_ + frame * 2, static_cast<std::size_t>(n)};
    }
    const Window w = unpack_(window_.load(std::memory_order_relaxed));
    if (frame < w.start || frame >= w.start + w.count)
        return {};
    const std::int64_t slot = frame % ring_frames_;
    const std::int64_t n =
        std::min({static_cast<std::int64_t>(max), w.start + w.count - frame, ring_frames_ - slot});
    return {ring_.data() + slot * 2, static_cast<std::size_t>(n)};
}

void FileReader::end_read(std::int64_t next) noexcept {
    // Cleared first, so a move_window_ waiting on reading_ can go on once this read's views are no
    // longer used.
    reading_.store(false, std::memory_order_release);
    if (!source_)
        return;
    interest_.store(next, std::memory_order_release);
    if (ring_.empty())
        return;
    // The reader thread reads on from the head's end while the head plays.
    const std::int64_t wanted = std::max(next, read_head_);
    const std::int64_t end = read_window_.start + read_window_.count;
    // Outside means step_ will restart the window at `wanted`; a `wanted` equal to the end still
    // counts as inside, since step_ just appends there.
    const bool outside = wanted < read_window_.start || wanted > end;
    // With 240000 frames ahead and 8192 a step, a wake comes once fewer than 231808 frames lie
    // ahead; nothing is woken at the file's end.
    const bool running_low =
        !at_end_.load(std::memory_order_relaxed) && end - wanted < ahead_frames_ - step_frames_;
    if (outside || running_low)
        wake_reader_();
}

void FileReader::wake_reader_() noexcept {
    // A counter, not a flag: run_'s wait returns at once if the count moved since run_ read it.
    wake_count_.fetch_add(1, std::memory_order_release);
    wake_count_.notify_one();
}

void FileReader::publish_(std::uint64_t window, std::memory_order order) noexcept {
    window_.store(window, order);
}

// The new window is published before the wait, so a read starting after the store never uses slots
// about to be reused.
void FileReader::move_window_(Window w) {
    window_own_ = w;
    publish_(pack_(w), std::memory_order_seq_cst);
    // A read that began before the move may still use the slots.
    while (reading_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
}

void FileReader::run_() {
    if (!fill_head_())
        return;
    while (!stop_.load()) {
        // Taken before step_, so a wake arriving while step_ runs makes the wait below return at
        // once instead of being lost.
        const std::uint32_t seen = wake_count_.load(std::memory_order_acquire);
        if (step_())
            continue;
        if (failed())
            return;
        // A still-growing source sends no wake when new frames arrive, so it is polled every 20 ms
        // instead.
        if (!source_->length_final()) {
            std::this_thread::sleep_for(kGrowingPause);
            continue;
        }
        wake_count_.wait(seen, std::memory_order_acquire);
    }
}

bool FileReader::fill_head_() {
    std::int64_t done = 0;
    while (!stop_.load()) {
        const std::int64_t capacity =
            source_->length_final() ? std::min(head_capacity_, source_->length()) : head_capacity_;
        if (done >= capacity)
            break;
        // Half a step per read, with head_frames_ published after each, so playback can start
        // before the head is full.
        const auto want = static_cast<std::size_t>(std::min(kStepFrames / 2, capacity - done));
        const std::size_t got = source_->read(head_.data() + done * 2, want);
        if (got == 0) {
            if (source_->failed()) {
                error_ = source_->error();
                failed_.store(true, std::memory_order_release);
                decoding_log()->error("Error reading audio file: {}", error_);
                return false;
            }
            if (source_->length_final())
                break;  // shorter than its header said
            std::this_thread::sleep_for(kGrowingPause);
            continue;
        }
        done += static_cast<std::int64_t>(got);
        head_frames_.store(done, std::memory_order_release);
    }
    // When the head filled, the source stands at head_capacity_, where the window starts, so the
    // first ring read needs no seek.
    source_position_ = done;
    if (done < head_capacity_ && source_->length_final()) {
        // The whole file is in the head.
        at_end_.store(true, std::memory_order_relaxed);
    }
    return true;
}

bool FileReader::step_() {
    // True only after frames were read, which makes run_ step again at once; false means nothing
    // to do now, or a failure.
    if (ring_.empty())
        return false;
    const std::int64_t head = head_frames_.load(std::memory_order_relaxed);
    const std::int64_t wanted = std::max(interest_.load(std::memory_order_acquire), head);
    const std::int64_t length = source_->length();
    const bool final = source_->length_final();
    if (final && wanted >= length)
        return false;
    Window w = window_own_;
    // A wanted frame outside the window, as after a seek, empties it and restarts it there,
    // freeing the whole ring.
    if (wanted < w.start || wanted > w.start + w.count) {
        move_window_({wanted, 0});
        w = window_own_;
    }
    const std::int64_t end = w.start + w.count;
    if (final && end >= length) {
        at_end_.store(true, std::memory_order_relaxed);
        return false;
    }
    at_end_.store(false, std::memory_order_relaxed);
    // Enough already lies ahead: nothing to read until end_read or prefetch wakes the thread.
    if (end - wanted >= ahead_frames_)
        return false;
    if (ring_frames_ - w.count < step_frames_) {
        // Make room: let go of what lies more than the kept stretch behind.
        const std::int64_t keep_from = std::max(w.start, wanted - behind_frames_);
        // At most one step is freed per pass: window start 100000, count 288000, wanted 250000
        // give keep_from 210192 and free 8192 frames, leaving start 108192.
        const std::int64_t freed = std::min(keep_from - w.start, step_frames_);
        // Nothing lies behind the kept stretch: the ring is full of frames still needed.
        if (freed <= 0)
            return false;
        move_window_({w.start + freed, w.count - freed});
        w = window_own_;
    }
    const std::int64_t slot = end % ring_frames_;
    // A read never wraps: it is capped by one step, the free slots and the distance to the ring's
    // end.
    std::int64_t n = std::min({step_frames_, ring_frames_ - w.count, ring_frames_ - slot});
    if (final)
        n = std::min(n, length - end);
    if (n <= 0)
        return false;
    if (source_position_ != end) {
        if (!source_->seek(end)) {
            error_ = source_->error();
            failed_.store(true, std::memory_order_release);
            decoding_log()->error("Error reading audio file: {}", error_);
            return false;
        }
        source_position_ = end;
    }
    const std::size_t got = source_->read(ring_.data() + slot * 2, static_cast<std::size_t>(n));
    if (got == 0) {
        if (source_->failed()) {
            error_ = source_->error();
            failed_.store(true, std::memory_order_release);
            decoding_log()->error("Error reading audio file: {}", error_);
        }
        return false;
    }
    source_position_ += static_cast<std::int64_t>(got);
    // Published with release after the samples are written, so a render read that sees the larger
    // count also sees those frames.
    window_own_ = {w.start, w.count + static_cast<std::int64_t>(got)};
    publish_(pack_(window_own_), std::memory_order_release);
    return true;
}

}  // namespace tarvio
