// IcecastStreamer: configuration, the queue, the render thread's tap and the
// queries.
#include "audio/streaming/icecast_streamer.h"

#include <algorithm>
#include <thread>

#include "audio/streaming/icecast_connection.h"
#include "utils/helpers.h"

namespace tarvio {

// The queue stores blocks as pairs of samples (its "frames" are stereo
// frames); a block of `frames` frames of `channels` samples takes
// frames * channels / 2 of them.

IcecastStreamer::IcecastStreamer(int sample_rate, int channels, const Record& config,
                                 std::size_t max_block_frames)
    : sample_rate(sample_rate > 0 ? sample_rate : 44100),
      channels(channels > 0 ? channels : 2),
      max_queue_frames_(std::max<std::size_t>(
          max_block_frames * static_cast<std::size_t>(this->channels) / 2, 1)),
      block_period_(std::max<std::int64_t>(
          static_cast<std::int64_t>(max_block_frames) * 1000000 / this->sample_rate, 1000)),
      config_(StreamConfig::normalize(config)) {
    // Only starts the check; the answer is read when ffmpeg is first needed.
    check_ffmpeg_in_background();  // asked once per run; read when first needed
    std::lock_guard<std::recursive_mutex> lock(lock_);
    resize_queue_(config_.queue_blocks);
}

IcecastStreamer::~IcecastStreamer() {
    // Stops without notification and ends reconnecting and the writer.
    shutdown();
}

// ---- Configuration -----------------------------------------------------------------

void IcecastStreamer::update_config(const Record& config) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    config_ = StreamConfig::normalize(config);
    // Turning auto-reconnect off also cancels a reconnect already waiting.
    if (!config_.auto_reconnect)
        reconnect_pending_ = false;
    resize_queue_(config_.queue_blocks);
}

StreamConfig IcecastStreamer::config() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return config_;
}

std::optional<std::string> IcecastStreamer::get_configuration_error() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return config_.configuration_error();
}

std::string IcecastStreamer::get_public_stream_url() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return config_.public_url();
}

void IcecastStreamer::set_ffmpeg_available(bool available) {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    ffmpeg_available_ = available;
}

std::vector<std::string> IcecastStreamer::sender_command(const StreamConfig& config,
                                                         int sample_rate, int channels) {
    const StreamCodec* codec = StreamCodec::find(config.codec);
    // -probesize 32: ffmpeg starts sending at once instead of first reading
    // about a second of input to look at it.
    std::vector<std::string> argv = {"ffmpeg",
                                     "-f",
                                     "s16le",
                                     "-ar",
                                     std::to_string(sample_rate),
                                     "-ac",
                                     std::to_string(channels),
                                     "-probesize",
                                     "32",
                                     "-i",
                                     "pipe:0",
                                     "-vn",
                                     "-acodec",
                                     codec->encoder,
                                     "-b:a",
                                     std::to_string(config.bitrate) + "k",
                                     "-content_type",
                                     codec->content_type,
                                     "-f",
                                     codec->container,
                                     "-legacy_icecast",
                                     "1"};
    // Only metadata fields that are not empty become options.
    const std::pair<const char*, const std::string*> optional[] = {
        {"-ice_name", &config.name},
        {"-ice_description", &config.description},
        {"-ice_genre", &config.genre},
        {"-ice_url", &config.url}};
    for (const auto& [option, value] : optional) {
        if (value->empty())
            continue;
        argv.push_back(option);
        argv.push_back(*value);
    }
    argv.insert(argv.end(),
                {"-ice_public", config.is_public ? "1" : "0", "-loglevel", config.ffmpeg_loglevel});
    // The target address goes last, because IcecastConnection inserts the password option just
    // before the last argument; the password itself is never in the URL.
    argv.push_back("icecast://" + config.user() + "@" + config.server + ":" +
                   std::to_string(config.port) + config.mountpoint);
    return argv;
}

// ---- The queue -------------------------------------------------------------------------

std::size_t IcecastStreamer::queue_frames_(std::size_t frames) const {
    // Converts engine frames to queue pairs: 2048 stereo frames take 2048 pairs, 2048 mono frames
    // take 1024.
    return frames * static_cast<std::size_t>(channels) / 2;
}

std::int64_t IcecastStreamer::frames_of_(std::uint64_t queue_frames) const {
    // The inverse of queue_frames_: 1024 pairs are 2048 mono frames.
    return static_cast<std::int64_t>(queue_frames * 2 / static_cast<std::uint64_t>(channels));
}

void IcecastStreamer::write_frames(const float* block, std::size_t frames) noexcept {
    if (block == nullptr || !streaming_.load(std::memory_order_acquire))
        return;
    // Marking busy before loading queue_, both seq_cst, means a resize either sees this push as
    // busy or the push sees the null queue.
    producer_busy_.store(true, std::memory_order_seq_cst);
    BlockQueue* queue = queue_.load(std::memory_order_seq_cst);
    std::size_t remaining = queue_frames_(frames);
    if (queue == nullptr) {
        // While the queue is being replaced, the block is counted as dropped, not stored.
        render_dropped_.fetch_add(remaining, std::memory_order_relaxed);
    } else {
        // A block longer than a queue place takes several places.
        while (remaining > 0) {
            // With 2048 pairs per place, a block of 5000 pairs goes in as 2048, 2048 and 904; the
            // pointer advances by two floats per pair.
            const std::size_t part = std::min(remaining, max_queue_frames_);
            queue->push(block, part);
            block += part * 2;
            remaining -= part;
        }
    }
    producer_busy_.store(false, std::memory_order_release);
}

void IcecastStreamer::resize_queue_(int blocks) {
    const auto capacity = static_cast<std::size_t>(blocks);
    // The same capacity keeps the queue and its blocks as they are.
    if (queue_owner_ && queue_owner_->capacity() == capacity)
        return;
    auto fresh = std::make_unique<BlockQueue>(capacity, max_queue_frames_);
    std::vector<float> block(max_queue_frames_ * 2);
    // Holding queue_mutex_ keeps the writer from popping while blocks move to the new queue.
    std::lock_guard<std::mutex> consumer(queue_mutex_);
    // Shut the render thread out (its blocks meanwhile are counted as
    // dropped), then move the blocks over in order: a smaller queue ends
    // with the newest that fit.
    queue_.store(nullptr, std::memory_order_seq_cst);
    // Waits out a push that loaded the old pointer before it was cleared.
    while (producer_busy_.load(std::memory_order_seq_cst))
        std::this_thread::yield();
    if (queue_owner_) {
        std::size_t frames = 0;
        // Blocks are popped oldest first; when fresh is full it drops its oldest, so a smaller
        // queue keeps the newest.
        while (queue_owner_->pop(block.data(), max_queue_frames_, frames))
            fresh->push(block.data(), frames);
        // Adds the old queue's drops since its baseline, so drops before a resize stay counted.
        dropped_base_ += queue_owner_->dropped_frames() - queue_dropped_baseline_;
    }
    // Blocks fresh loses while taking the old blocks are excluded from frames_dropped by this
    // baseline.
    queue_dropped_baseline_ = fresh->dropped_frames();  // shrinking is no loss of the stream
    queue_owner_ = std::move(fresh);
    queue_.store(queue_owner_.get(), std::memory_order_seq_cst);
}

void IcecastStreamer::empty_queue_() {
    std::vector<float> block(max_queue_frames_ * 2);
    std::lock_guard<std::mutex> consumer(queue_mutex_);
    std::size_t frames = 0;
    // Pops until the queue is empty, under the writer's lock.
    while (queue_owner_->pop(block.data(), max_queue_frames_, frames)) {
    }
}

bool IcecastStreamer::pop_block_(std::uint64_t generation, float* out, std::size_t& frames) {
    std::lock_guard<std::mutex> consumer(queue_mutex_);
    // A writer whose generation has ended takes nothing; the check is made under queue_mutex_, the
    // same lock a pop needs.
    if (generation != writer_generation_.load())
        return false;
    return queue_owner_->pop(out, max_queue_frames_, frames);
}

// ---- Queries ---------------------------------------------------------------------------

std::string IcecastStreamer::last_error() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    return last_error_;
}

std::int64_t IcecastStreamer::frames_dropped() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // Each drop counter minus its baseline, added up in queue pairs and then converted to engine
    // frames.
    return frames_of_(dropped_base_ + queue_owner_->dropped_frames() - queue_dropped_baseline_ +
                      render_dropped_.load() - render_dropped_baseline_);
}

std::size_t IcecastStreamer::queued_blocks() const {
    std::lock_guard<std::recursive_mutex> lock(lock_);
    // queue_owner_ is always set, since the constructor makes it.
    return queue_owner_->size();
}

bool IcecastStreamer::is_reconnecting() const {
    // Reads only atomics, so the interface never waits for a reconnect attempt that holds lock_.
    return !is_streaming() &&
           (handling_loss_.load() || reconnect_pending_.load() || reconnecting_.load());
}

Record IcecastStreamer::get_stream_info() const {
    // lock_ is recursive, so the queries called below may take it again.
    std::lock_guard<std::recursive_mutex> lock(lock_);
    Record info;
    info.set("is_streaming", Value{is_streaming()});
    info.set("stream_url", Value{config_.public_url()});
    info.set("codec", Value{config_.codec});
    info.set("bitrate", config_.bitrate);
    info.set("frames_streamed", Value{frames_streamed()});
    info.set("frames_dropped", Value{frames_dropped()});
    info.set("auto_reconnect", Value{config_.auto_reconnect});
    info.set("reconnect_wait", config_.reconnect_wait);
    info.set("queue_blocks", config_.queue_blocks);
    info.set("writer_poll_ms", config_.writer_poll_ms);
    info.set("ffmpeg_close_timeout", Value{config_.ffmpeg_close_timeout});
    info.set("ffmpeg_loglevel", Value{config_.ffmpeg_loglevel});
    // Read directly because lock_ is already held.
    info.set("last_error", Value{last_error_});
    return info;
}

}  // namespace tarvio
