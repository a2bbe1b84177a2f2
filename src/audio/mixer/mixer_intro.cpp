// Mixer: intro clips. A deck may have an intro clip that plays over the
// start of its audio when it becomes active: by hand in mode "solo", as the
// announcement of a switch in mode "automatic". Clips are decoded ahead of
// time by the intro cache (when a deck gets one, when automatic mode
// starts); starting a clip that is not decoded yet plays nothing. The clip
// is mixed over the output at its own level (sum, then the hyperbolic
// tangent), before master volume and master effects.
#include <cstring>
#include <utility>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

bool Mixer::_start_switch_intro(Deck& deck) {
    const auto path = deck.intro_file();
    if (!path) {
        _stop_switch_intro();
        return false;
    }
    if (auto clip = intro_cache_.get(*path)) {
        publish_intro_(std::make_shared<IntroPlayback>(std::move(clip)));
        return true;
    }
    if (intro_cache_.status(*path) == IntroClipCache::Status::failed)
        mixer_log()->warn("Failed to load intro file for Deck {}: {}", deck.deck_id, *path);
    else
        mixer_log()->info("Intro file for Deck {} is not decoded yet: {}", deck.deck_id, *path);
    intro_cache_.request(*path);  // decoded (or tried again) for next time
    _stop_switch_intro();
    return false;
}

void Mixer::_stop_switch_intro() {
    publish_intro_(nullptr);
}

void Mixer::publish_intro_(std::shared_ptr<IntroPlayback> playback) {
    std::shared_ptr<IntroPlayback> old;
    {
        std::lock_guard<std::mutex> lock(intro_mutex_);
        _switch_intro_audio.store(playback.get(), std::memory_order_seq_cst);
        old = std::exchange(intro_owner_, std::move(playback));
    }
    if (old)
        releaser_->retire(std::move(old));  // a render block may still read it
}

void Mixer::request_intro_clips() {
    for (int i = 0; i < num_decks; ++i)
        if (auto path = get_deck(i)->intro_file())
            intro_cache_.request(*path);
}

bool Mixer::intro_playing() const {
    const IntroPlayback* playback = _switch_intro_audio.load();
    return playback != nullptr && playback->position.load() < playback->clip->frames();
}

bool Mixer::_get_switch_intro_audio(float* out, std::size_t frames) noexcept {
    IntroPlayback* playback = _switch_intro_audio.load(std::memory_order_seq_cst);
    if (playback == nullptr)
        return false;
    const std::size_t length = playback->clip->frames();
    const std::size_t position = playback->position.load(std::memory_order_relaxed);
    if (position >= length)
        return false;  // played out: nothing until the next clip starts
    const std::size_t count = std::min(frames, length - position);
    std::memcpy(out, playback->clip->samples.data() + position * 2, count * 2 * sizeof(float));
    if (count < frames)
        std::memset(out + count * 2, 0, (frames - count) * 2 * sizeof(float));
    playback->position.store(position + count, std::memory_order_relaxed);
    return true;
}

void Mixer::_mix_switch_intro(float* base, std::size_t frames) noexcept {
    float* intro = _intro_block.data();
    if (!_get_switch_intro_audio(intro, frames))
        return;
    for (std::size_t i = 0; i < frames * 2; ++i)
        base[i] += intro[i];
    AudioEngine::soft_clip(base, frames * 2);
}

void Mixer::_clear_intro_clips() {
    _stop_switch_intro();
    intro_cache_.clear();
}

}  // namespace tarvio
