// Mixer: modes, the active deck, stepping between decks, master volume and
// the commands that start, pause or stop all decks.
#include <algorithm>
#include <cmath>

#include "audio/mixer/mixer.h"
#include "config/defaults.h"
#include "utils/audio_loggers.h"

namespace tarvio {

// Exact comparison with the mode texts; any other text gives Mode::unknown, which set_mode(text)
// then keeps together with that text.
Mixer::Mode Mixer::mode_from_text(std::string_view text) {
    if (text == MODE_MIXER)
        return Mode::mixer;
    if (text == MODE_SOLO)
        return Mode::solo;
    if (text == MODE_AUTOMATIC)
        return Mode::automatic;
    if (text == MODE_MULTIROOM)
        return Mode::multiroom;
    return Mode::unknown;
}

std::string_view Mixer::text_of(Mode mode) {
    switch (mode) {
        case Mode::mixer:
            return MODE_MIXER;
        case Mode::solo:
            return MODE_SOLO;
        case Mode::automatic:
            return MODE_AUTOMATIC;
        case Mode::multiroom:
            return MODE_MULTIROOM;
        case Mode::unknown:
            break;
    }
    // Mode::unknown gets a default-constructed view, not the text that change_mode_ stored for it.
    return {};
}

void Mixer::set_mode(Mode new_mode) {
    // Passes no text, so Mode::unknown set this way replaces any stored unknown text with none.
    change_mode_(new_mode, {});
}

void Mixer::set_mode(std::string_view new_mode) {
    change_mode_(mode_from_text(new_mode), new_mode);
}

// `text` names an unknown mode; it is stored as it is and renders silence.
void Mixer::change_mode_(Mode new_mode, std::string_view text) {
    // Read before the lock; on_mode_change receives it as the previous mode.
    const Mode old_mode = mode();
    {
        std::lock_guard<std::mutex> lock(mode_text_mutex_);
        // Setting the current mode again does nothing, except for an unknown mode with a different
        // text: unknown 'x' followed by unknown 'y' stores 'y', reapplies the outputs and fires
        // the hook.
        if (old_mode == new_mode && (new_mode != Mode::unknown || unknown_mode_text_ == text))
            return;
        if (new_mode == Mode::unknown)
            unknown_mode_text_ = std::string(text);
    }
    mode_.store(new_mode, std::memory_order_release);
    // Only automatic mode keeps the automatic controller running; any other mode stops it.
    if (new_mode == Mode::automatic)
        automatic_.start();
    else
        automatic_.stop();
    // The hook runs only after the outputs are set for the new mode.
    _apply_output_mode();
    if (on_mode_change)
        on_mode_change(old_mode, new_mode);
}

bool Mixer::set_active_deck(int index, bool trigger_switch_event) {
    // An out-of-range or unchanged index returns false and fires no hook.
    if (index < 0 || index >= num_decks)
        return false;
    const int old_index = active_deck_index.load();
    if (index == old_index)
        return false;
    active_deck_index.store(index, std::memory_order_release);
    bool intro_started = false;
    // The intro runs only in solo mode and only when asked; the result says whether it started,
    // not whether the deck changed.
    if (trigger_switch_event && mode() == Mode::solo)
        intro_started = intro_.start(*decks_[static_cast<std::size_t>(index)]);
    if (on_active_deck_change)
        on_active_deck_change(old_index, index);
    return intro_started;
}

std::vector<int> Mixer::_get_loaded_deck_indices() const {
    std::vector<int> indices;
    for (int i = 0; i < num_decks; ++i) {
        const Deck& deck = *decks_[static_cast<std::size_t>(i)];
        // A deck counts as loaded when it has a file, or when it is a stream with a handler
        // attached.
        if (deck.has_file_path() || (deck.is_stream() && deck.stream_handler() != nullptr))
            indices.push_back(i);
    }
    return indices;
}

namespace {

/// The loaded deck after (step +1) or before (step -1) `active`, wrapping;
/// the first (or last) loaded deck when `active` is not among them.
int step_through(const std::vector<int>& loaded, int active, int step) {
    auto it = std::find(loaded.begin(), loaded.end(), active);
    const auto n = static_cast<int>(loaded.size());
    // The caller guarantees that `loaded` is not empty, so front() and back() are valid here.
    if (it == loaded.end())
        return step > 0 ? loaded.front() : loaded.back();
    const auto at = static_cast<int>(it - loaded.begin());
    // The double modulo keeps negative steps in range: with loaded {0,2,3}, active 0 and step -1,
    // at is 0 and (-1 % 3 + 3) % 3 is 2, giving deck 3; active 3 with step +1 gives deck 0.
    return loaded[static_cast<std::size_t>(((at + step) % n + n) % n)];
}

}  // namespace

bool Mixer::next_deck(std::optional<bool> use_crossfade, bool trigger_switch_event) {
    return step_deck_(+1, use_crossfade, trigger_switch_event);
}

bool Mixer::previous_deck(std::optional<bool> use_crossfade, bool trigger_switch_event) {
    return step_deck_(-1, use_crossfade, trigger_switch_event);
}

// In automatic mode the step goes through the loaded decks only; in the
// other modes through every deck, empty ones included.
bool Mixer::step_deck_(int step, std::optional<bool> use_crossfade, bool trigger_switch_event) {
    const bool automatic = mode() == Mode::automatic;
    const int active = active_deck_index.load();
    int target;
    if (automatic) {
        auto loaded = _get_loaded_deck_indices();
        // With one loaded deck or none there is nowhere to step.
        if (loaded.size() <= 1)
            return false;
        target = step_through(loaded, active, step);
    } else {
        // The same wrap over all decks: with 4 decks, active 0 and step -1 give 3.
        target = ((active + step) % num_decks + num_decks) % num_decks;
    }
    // Without an explicit choice, a crossfade is used only in automatic mode with crossfade
    // enabled in its settings.
    const bool crossfade =
        use_crossfade.value_or(automatic && automatic_.settings().crossfade_enabled);
    // A crossfade hands the switch to the automatic controller and returns false at once; while
    // one is already running, the step switches directly instead.
    if (crossfade && !automatic_.crossfade_active()) {
        automatic_.start_crossfade(active, target);
        return false;
    }
    return set_active_deck(target, trigger_switch_event);
}

void Mixer::set_master_volume(double value) {
    // NaN and infinities are ignored; other values are clamped, so 1.5 becomes 1.0 and -0.2
    // becomes 0.0.
    if (std::isfinite(value))
        master_volume.store(std::clamp(value, 0.0, 1.0));
}

void Mixer::play_all() {
    for (auto& deck : decks_) {
        // Only decks with a file path are started; every other deck is skipped.
        if (!deck->has_file_path())
            continue;
        ensure_deck_loaded(*deck);  // a deck that cannot be decoded plays silence
        deck->play();
    }
}

void Mixer::pause_all() {
    for (auto& deck : decks_)
        if (deck->is_playing.load())
            deck->pause();
}

void Mixer::stop_all() {
    for (auto& deck : decks_)
        deck->stop();
}

void Mixer::toggle_play_pause_all() {
    // One playing deck is enough to pause them all; otherwise every deck with a file path starts.
    if (is_any_playing())
        pause_all();
    else
        play_all();
}

bool Mixer::is_any_playing() const {
    return std::any_of(decks_.begin(), decks_.end(),
                       [](const auto& deck) { return deck->is_playing.load(); });
}

}  // namespace tarvio
