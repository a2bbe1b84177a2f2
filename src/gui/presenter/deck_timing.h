// DeckTiming: what the presenter's reports and the track-end alarm need to
// know of one deck at one moment, copied from the deck on the
// user-interface thread (positions and levels are the render thread's
// atomics, read once).
//
// Threads: a plain value.
#pragma once

#include <cstdint>
#include <string>

namespace tarvio {

class Deck;
class Mixer;

struct DeckTiming {
    int deck_id = 0;
    std::string name;
    /// No source loaded.
    bool empty = false;
    /// Playing (not paused, not stopped).
    bool playing = false;
    bool paused = false;
    bool looping = false;
    /// A network stream or a sound-card input: no end, no remaining time.
    bool live = false;
    /// Heard in the current mode (every playing deck in mixer and multiroom
    /// mode, only the active deck in solo and automatic mode).
    bool heard = false;
    double position_seconds = 0.0;
    double duration_seconds = 0.0;
    /// The deck's latest block peak, linear.
    float peak = 0.0f;
    /// Frames the deck played as silence because its file was read late.
    std::uint64_t late_frames = 0;

    /// The deck's values now; `heard` from the mixer's mode and active deck.
    static DeckTiming of(const Mixer& mixer, const Deck& deck);
};

}  // namespace tarvio
