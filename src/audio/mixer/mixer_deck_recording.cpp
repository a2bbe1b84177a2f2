// Mixer: feeding per-deck recorders from the render path. Starting and
// stopping a deck's recording (making its Recorder) puts the recorder in
// place through _set_deck_recorder_tap.
#include <utility>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

void Mixer::_set_deck_recorder_tap(int deck_id, std::shared_ptr<AudioTap> tap) {
    if (deck_id < 1 || deck_id > num_decks)
        return;
    const auto i = static_cast<std::size_t>(deck_id - 1);
    std::shared_ptr<AudioTap> old;
    {
        std::lock_guard<std::mutex> lock(deck_taps_mutex_);
        deck_taps_[i].store(tap.get(), std::memory_order_seq_cst);
        old = std::exchange(deck_tap_owners_[i], std::move(tap));
    }
    if (old)
        releaser_->retire(std::move(old));
}

std::shared_ptr<AudioTap> Mixer::_deck_recorder_tap(int deck_id) const {
    if (deck_id < 1 || deck_id > num_decks)
        return nullptr;
    std::lock_guard<std::mutex> lock(deck_taps_mutex_);
    return deck_tap_owners_[static_cast<std::size_t>(deck_id - 1)];
}

void Mixer::stop_all_deck_recordings() {
    for (int id = 1; id <= num_decks; ++id) {
        auto tap = _deck_recorder_tap(id);
        if (!tap)
            continue;
        _set_deck_recorder_tap(id, nullptr);
        try {
            tap->shutdown();
        } catch (const std::exception& e) {
            mixer_log()->error("Error stopping deck {} recording: {}", id, e.what());
        }
    }
}

void Mixer::_feed_deck_recorder(int deck_index, const float* block, std::size_t frames) noexcept {
    AudioTap* tap =
        deck_taps_[static_cast<std::size_t>(deck_index)].load(std::memory_order_seq_cst);
    if (tap != nullptr)
        tap->push_block(block, frames);
}

void Mixer::_feed_non_active_deck_recorders(std::size_t frames, int handled_a,
                                            int handled_b) noexcept {
    const bool levels_needed =
        level_switch_enabled.load(std::memory_order_relaxed) && mode_.load() == Mode::automatic;
    float* block = _spare_block.data();
    for (int i = 0; i < num_decks; ++i) {
        if (i == handled_a || i == handled_b)
            continue;
        Deck& deck = *decks_[static_cast<std::size_t>(i)];
        if (!deck.is_playing.load(std::memory_order_acquire)) {
            _decay_deck_rms(deck);
            continue;
        }
        const bool recorded =
            deck_taps_[static_cast<std::size_t>(i)].load(std::memory_order_seq_cst) != nullptr;
        if (!recorded && !levels_needed)
            continue;
        if (_get_deck_audio(i, block, frames) != DeckBlock::absent)
            _feed_deck_recorder(i, block, frames);
    }
}

}  // namespace tarvio
