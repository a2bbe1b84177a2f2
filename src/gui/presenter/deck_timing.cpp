// DeckTiming: one deck's values for the presenter's reports and alarms.
#include "gui/presenter/deck_timing.h"

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

DeckTiming DeckTiming::of(const Mixer& mixer, const Deck& deck) {
    DeckTiming timing;
    timing.deck_id = deck.deck_id;
    timing.name = deck.name();
    timing.empty = deck.state() == Deck::State::empty;
    timing.paused = deck.is_paused.load();
    // paused overrides is_playing, so playing is false for a paused deck whatever is_playing
    // holds.
    timing.playing = deck.is_playing.load() && !timing.paused;
    timing.looping = deck.loop.load();
    timing.live = deck.is_stream() || deck.is_soundcard_input();
    // deck_id counts from 1 while active_deck_index counts from 0: deck 2 is active when the index
    // is 1.
    const bool active = deck.deck_id - 1 == mixer.active_deck_index.load();
    switch (mixer.mode()) {
        case Mixer::Mode::solo:
        case Mixer::Mode::automatic:
            timing.heard = timing.playing && active;
            break;
        default:
            timing.heard = timing.playing;
            break;
    }
    // Live sources have no end, so position, duration and late frames stay 0; the reports check
    // live before using them.
    if (!timing.live) {
        timing.position_seconds = deck.get_position_seconds();
        timing.duration_seconds = mixer.get_deck_duration_seconds(deck);
        // A deck without a reader keeps late_frames at 0.
        if (const auto reader = deck.reader())
            timing.late_frames = reader->late_frames();
    }
    timing.peak = deck.peak_level.load();
    return timing;
}

}  // namespace tarvio
