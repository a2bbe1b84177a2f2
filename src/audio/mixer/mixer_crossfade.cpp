// Mixer: crossfades between two decks. A control thread (the switching
// thread or the user interface) starts one; the render thread renders it
// block by block in mode "automatic" and, at its end, makes the new deck
// active and wakes the switching thread, which calls the hook and makes the
// announcement (_deliver_finished_crossfades).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

bool Mixer::_start_crossfade(int from_index, int to_index) {
    const double frames = crossfade_duration.load() * audio_engine.sample_rate;
    // Under one frame (a length of 0 from a hand-edited file, or a value
    // that is not a number) there is nothing to fade: switch at once.
    if (!std::isfinite(frames) || frames < 1.0) {
        switch_at_once_(from_index, to_index);
        return false;
    }
    _crossfade_from_deck.store(from_index);
    _crossfade_to_deck.store(to_index);
    _crossfade_samples_total.store(static_cast<std::int64_t>(std::min(frames, 1e15)));
    _crossfade_samples_done.store(0);
    _crossfade_active.store(true, std::memory_order_release);  // published last
    return true;
}

// What the end of a fade does, done on the calling thread.
void Mixer::switch_at_once_(int from_index, int to_index) {
    if (get_deck(to_index) == nullptr)
        return;
    active_deck_index.store(to_index, std::memory_order_release);
    call_active_deck_hook_(from_index, to_index);
    if (mode_.load() == Mode::automatic)
        _announce_auto_switch(to_index);
}

void Mixer::_generate_crossfade_audio(float* out, std::size_t frames) noexcept {
    const int from = _crossfade_from_deck.load(std::memory_order_relaxed);
    const int to = _crossfade_to_deck.load(std::memory_order_relaxed);
    const std::int64_t total = _crossfade_samples_total.load(std::memory_order_relaxed);
    const std::int64_t done_before = _crossfade_samples_done.load(std::memory_order_relaxed);
    const std::int64_t done_after = done_before + static_cast<std::int64_t>(frames);
    _crossfade_samples_done.store(done_after, std::memory_order_relaxed);
    const double g0 = total > 0 ? static_cast<double>(done_before) / total : 1.0;
    const double g1 = total > 0 ? std::min(1.0, static_cast<double>(done_after) / total) : 1.0;

    // One deck's block for the fade: zeros when the deck is missing or not
    // playing (it then does not advance either).
    auto deck_block = [&](int index, float* block) {
        const Deck* deck = get_deck(index);
        if (deck == nullptr || !deck->is_playing.load(std::memory_order_acquire)) {
            std::memset(block, 0, frames * 2 * sizeof(float));
            return;
        }
        if (_get_deck_audio(index, block, frames) != DeckBlock::absent)
            _feed_deck_recorder(index, block, frames);
    };
    float* from_block = _deck_block.data();
    float* to_block = _crossfade_block.data();
    deck_block(from, from_block);
    if (to != from)
        deck_block(to, to_block);
    _feed_non_active_deck_recorders(frames, from, to);

    if (to == from) {
        // The two gains add up to one: the deck's own block.
        std::memcpy(out, from_block, frames * 2 * sizeof(float));
    } else {
        const double step = frames > 1 ? (g1 - g0) / static_cast<double>(frames - 1) : 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double g = frames > 1 ? g0 + step * static_cast<double>(i) : g1;
            const auto gain_in = static_cast<float>(g);
            const auto gain_out = static_cast<float>(1.0 - g);
            out[2 * i] = from_block[2 * i] * gain_out + to_block[2 * i] * gain_in;
            out[2 * i + 1] = from_block[2 * i + 1] * gain_out + to_block[2 * i + 1] * gain_in;
        }
    }
    if (done_after >= total)
        _finish_crossfade();
    AudioEngine::soft_clip(out, frames * 2);
}

void Mixer::_finish_crossfade() noexcept {
    const int from = _crossfade_from_deck.load(std::memory_order_relaxed);
    const int to = _crossfade_to_deck.load(std::memory_order_relaxed);
    _crossfade_active.store(false, std::memory_order_release);
    if (to >= 0 && to < num_decks)
        active_deck_index.store(to, std::memory_order_release);
    // Hand the event to the switching thread; a full ring keeps the older
    // events (the active deck is already right).
    const std::uint32_t write = fade_write_.load(std::memory_order_relaxed);
    if (write - fade_read_.load(std::memory_order_acquire) < kFadeEvents) {
        fade_events_[write % kFadeEvents] = FadeEvent{from, to};
        fade_write_.store(write + 1, std::memory_order_release);
    }
    if (SwitchClock* clock = switch_clock_.load(std::memory_order_acquire))
        clock->wake();
}

}  // namespace tarvio
