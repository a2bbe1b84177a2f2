// IntroPlayer: starting intro clips and mixing them over the output.
#include "audio/mixer/intro_player.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "audio/engine/audio_engine.h"
#include "audio/realtime/realtime_check.h"
#include "utils/audio_loggers.h"

namespace tarvio {

// The cache owns the decoder thread. block_ holds block_capacity stereo frames for mix_over, so
// the render thread never allocates.
IntroPlayer::IntroPlayer(IntroClipCache::Decoder decoder,
                         std::shared_ptr<DeferredReleaser> releaser, std::size_t block_capacity)
    : cache_(std::move(decoder)),
      releaser_(std::move(releaser)),
      block_capacity_(block_capacity),
      block_(block_capacity * 2, 0.0f) {}

// With no intro path, any clip still playing is stopped. A decoded clip starts as a new playback
// at position 0.
bool IntroPlayer::start(const Deck& deck) {
    const auto path = deck.intro_file();
    if (!path) {
        stop();
        return false;
    }
    if (auto clip = cache_.get(*path)) {
        publish_(std::make_shared<IntroPlayback>(std::move(clip)));
        return true;
    }
    if (cache_.status(*path) == IntroClipCache::Status::failed)
        mixer_log()->warn("Failed to load intro file for Deck {}: {}", deck.deck_id, *path);
    else
        mixer_log()->info("Intro file for Deck {} is not decoded yet: {}", deck.deck_id, *path);
    // Stopping here means the previous deck's clip does not keep playing over this one.
    cache_.request(*path);  // decoded (or tried again) for next time
    stop();
    return false;
}

void IntroPlayer::stop() {
    publish_(nullptr);
}

void IntroPlayer::clear() {
    stop();
    cache_.clear();
}

void IntroPlayer::publish_(std::shared_ptr<IntroPlayback> playback) {
    std::shared_ptr<IntroPlayback> old;
    {
        // The mutex keeps playing_ and owner_ matched when start and stop race. owner_ keeps the
        // object alive, while the render thread reads only the raw pointer.
        std::lock_guard<std::mutex> lock(mutex_);
        playing_.store(playback.get(), std::memory_order_seq_cst);
        old = std::exchange(owner_, std::move(playback));
    }
    if (old)
        releaser_->retire(std::move(old));  // a render block may still read it
}

bool IntroPlayer::playing() const {
    const IntroPlayback* playback = playing_.load();
    // The clip counts as playing while its position is short of the clip's last frame.
    return playback != nullptr && playback->position.load() < playback->clip->frames();
}

bool IntroPlayer::next_block(float* out, std::size_t frames) noexcept {
    IntroPlayback* playback = playing_.load(std::memory_order_seq_cst);
    if (playback == nullptr)
        return false;
    const std::size_t length = playback->clip->frames();
    const std::size_t position = playback->position.load(std::memory_order_relaxed);
    if (position >= length)
        return false;  // played out: nothing until the next clip starts
    // For example, a 1000-frame clip at position 900 with a 256-frame block copies 100 frames and
    // zeros 156. The position becomes 1000, so the next call returns false.
    const std::size_t count = std::min(frames, length - position);
    std::memcpy(out, playback->clip->samples.data() + position * 2, count * 2 * sizeof(float));
    if (count < frames)
        std::memset(out + count * 2, 0, (frames - count) * 2 * sizeof(float));
    playback->position.store(position + count, std::memory_order_relaxed);
    return true;
}

void IntroPlayer::mix_over(float* base, std::size_t frames) noexcept {
    TARVIO_RT_EXPECT(frames <= block_capacity_, return );
    float* intro = block_.data();
    // When no clip gives a block, base is left untouched and is not soft clipped.
    if (!next_block(intro, frames))
        return;
    for (std::size_t i = 0; i < frames * 2; ++i)
        base[i] += intro[i];
    // The clip is added on top of the mix, and soft clipping keeps the sum within range.
    AudioEngine::soft_clip(base, frames * 2);
}

}  // namespace tarvio
