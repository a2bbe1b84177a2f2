// Mixer: automatic mode (timed and level-triggered switching with
// crossfades) and intro clips. Entering mode "automatic" calls
// _start_automatic_switching, leaving it _stop_automatic_switching; the
// render path calls _generate_automatic_mode and, in mode "solo",
// _mix_switch_intro. Until switching and intro clips are in place,
// automatic mode renders like solo mode.
#include "audio/mixer.h"

namespace tarvio {

void Mixer::_start_automatic_switching() {
    // Automatic mode: starts the switching thread.
}

void Mixer::_stop_automatic_switching() {
    // Automatic mode: stops the switching thread (waiting up to 1 s).
}

void Mixer::_generate_automatic_mode(float* out, std::size_t frames) {
    _generate_solo_mode(out, frames);
    _mix_switch_intro(out, frames);
}

void Mixer::_start_crossfade(int from_index, int to_index) {
    _crossfade_from_deck.store(from_index);
    _crossfade_to_deck.store(to_index);
    _crossfade_samples_total.store(
        static_cast<std::int64_t>(crossfade_duration.load() * audio_engine.sample_rate));
    _crossfade_samples_done.store(0);
    _crossfade_active.store(true, std::memory_order_release);  // published last
}

bool Mixer::_start_switch_intro(Deck& deck) {
    (void)deck;  // intro clips: decodes and starts the deck's clip
    return false;
}

void Mixer::_mix_switch_intro(float* base, std::size_t frames) noexcept {
    (void)base;  // intro clips: mixes the playing clip over the block
    (void)frames;
}

void Mixer::_clear_intro_clips() {
    // intro clips: empties the clip cache and drops a playing clip
}

}  // namespace tarvio
