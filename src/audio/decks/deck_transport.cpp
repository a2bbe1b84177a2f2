// Deck: transport (play, pause, stop), seeking and the render thread's end
// of playback.
#include <cmath>

#include "audio/decks/deck.h"

namespace tarvio {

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

void Deck::pause() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (!is_playing.load())
        return;
    is_playing = false;
    is_paused = true;
    _set_state(State::paused);
}

void Deck::hold_paused() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    const State current = state_.load();
    if (is_playing.load() || current == State::empty || current == State::error)
        return;
    is_paused = true;
    _set_state(State::paused);
}

void Deck::stop() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    is_playing = false;
    is_paused = false;
    position.set(0);
    State current = state_.load();
    if (current != State::empty && current != State::error)
        _set_state(State::loaded);
}

void Deck::toggle_play_pause() {
    std::lock_guard<std::recursive_mutex> lock(_lock);
    if (is_playing.load())
        pause();
    else
        play();
}

bool Deck::_stop_at_end(PlayPosition::Ticket ticket) {
    std::unique_lock<std::recursive_mutex> lock(_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    if (!position.advance(ticket, 0))
        return false;
    is_playing = false;
    is_paused = false;
    State current = state_.load();
    if (current != State::empty && current != State::error)
        _set_state(State::loaded, true);
    return true;
}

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
    if (is_stream())
        return;
    auto audio = audio_data();
    if (audio) {
        auto length = static_cast<std::int64_t>(audio->frames());
        position.set(std::clamp<std::int64_t>(frames, 0, length));
    } else {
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
    if (!rate || *rate == 0)
        return 0.0;
    return static_cast<double>(position.frames()) / *rate;
}

double Deck::get_duration_seconds() const {
    auto rate = sample_rate();
    auto audio = audio_data();
    if (!audio || !rate || *rate == 0)
        return 0.0;
    return static_cast<double>(audio->frames()) / *rate;
}

std::int64_t Deck::get_duration_samples() const {
    auto audio = audio_data();
    return audio ? static_cast<std::int64_t>(audio->frames()) : 0;
}

bool Deck::can_seek() const {
    return !is_stream() && audio_data() != nullptr;
}

}  // namespace tarvio
