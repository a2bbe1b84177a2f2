// Deck: transport (play, pause, stop), seeking and the render thread's end
// of playback.
#include <cmath>

#include "audio/decks/deck.h"

namespace tarvio {

// The first test runs without the lock and returns early; empty is checked again under _lock
// because the state can change in between. Calling play while already playing returns true with no
// new state change.
bool Deck::play() {
    // An input device that did not open has nothing to play.
    if (state_.load() == State::empty || missing_input_.load())
        return false;
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (state_.load() == State::empty)
        return false;
    if (is_playing.load())
        return true;
    is_paused = false;
    is_playing = true;
    _set_state(State::playing);
    return true;
}

// Does nothing unless the deck is playing, so a paused or loaded deck keeps its state.
void Deck::pause() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!is_playing.load())
        return;
    is_playing = false;
    is_paused = true;
    _set_state(State::paused);
}

// Puts a deck that is not playing, empty or in error into paused; a paused deck is simply set to
// paused again.
void Deck::hold_paused() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    const State current = state_.load();
    if (is_playing.load() || current == State::empty || current == State::error)
        return;
    is_paused = true;
    _set_state(State::paused);
}

// Rewinds to frame 0 in every state, but moves to loaded only from a state other than empty or
// error.
void Deck::stop() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    is_playing = false;
    is_paused = false;
    position.set(0);
    State current = state_.load();
    if (current != State::empty && current != State::error)
        _set_state(State::loaded);
}

// _lock is recursive, so pause() and play() can take it again under this guard.
void Deck::toggle_play_pause() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (is_playing.load())
        pause();
    else
        play();
}

bool Deck::_stop_at_end(PlayPosition::Ticket ticket) {
    // try_to_lock never waits: while another thread holds _lock this returns false and nothing
    // changes.
    std::unique_lock<std::recursive_mutex> lock(_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    // When position.advance(ticket, 0) returns false, playback flags and state are left as they
    // are.
    if (!position.advance(ticket, 0))
        return false;
    is_playing = false;
    is_paused = false;
    State current = state_.load();
    if (current != State::empty && current != State::error)
        _set_state(State::loaded, true);
    return true;
}

// Seconds become frames by truncating toward zero, then are clamped to ±kMaxFrames so the int64
// cast cannot overflow. At 44100 Hz, 1.5 s gives 66150 frames, and -0.7 s gives -30870, which
// seek_samples clamps to 0 when a reader exists. A NaN or infinite value, or no sample rate, is
// ignored.
void Deck::seek(double seconds) {
    auto rate = sample_rate();
    if (!rate || !std::isfinite(seconds))
        return;
    double frames = std::trunc(seconds * *rate);
    frames = std::fmax(std::fmin(frames, static_cast<double>(PlayPosition::kMaxFrames)),
                       -static_cast<double>(PlayPosition::kMaxFrames));
    seek_samples(static_cast<std::int64_t>(frames));
}

void Deck::seek_samples(std::int64_t frames) {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    // Streams, sound-card inputs among them, keep their position.
    if (is_stream())
        return;
    auto file = reader();
    if (file) {
        // The target is clamped to 0..length, so seeking past the end lands on the last frame
        // count. The prefetch runs only while stopped or paused.
        const std::int64_t target = std::clamp<std::int64_t>(frames, 0, file->length());
        position.set(target);
        if (!is_playing.load())
            file->prefetch(target);
    } else {
        // Without a reader, only negative targets are clamped.
        position.set(frames < 0 ? 0 : frames);
    }
}

void Deck::seek_relative(double seconds) {
    if (!sample_rate())
        return;
    seek(get_position_seconds() + seconds);
}

double Deck::get_position_seconds() const {
    auto rate = sample_rate();
    // A rate of 0 would divide by zero, so it reads as position 0.
    if (!rate || *rate == 0)
        return 0.0;
    return static_cast<double>(position.frames()) / *rate;
}

double Deck::get_duration_seconds() const {
    auto rate = sample_rate();
    auto file = reader();
    if (!file || !rate || *rate == 0)
        return 0.0;
    return static_cast<double>(file->length()) / *rate;
}

std::int64_t Deck::get_duration_samples() const {
    auto file = reader();
    return file ? file->length() : 0;
}

bool Deck::can_seek() const {
    return !is_stream() && reader() != nullptr;
}

}  // namespace tarvio
