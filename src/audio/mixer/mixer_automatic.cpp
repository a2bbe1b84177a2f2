// Mixer: automatic mode. A background thread steps through the loaded decks
// on a timer (with a crossfade or at once) and, when level switching is on,
// switches to a loud playing deck while the active one is silent. The deck
// switched to is announced by its intro clip, or by speaking its name.
//
// The switching thread also delivers what the render thread finishes: the
// end of a crossfade makes the new deck active on the render thread, which
// then only wakes this thread; the hook call and the announcement happen
// here.
#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"

namespace tarvio {

namespace {

// The longest plain wait between two looks at the stop signal and the
// level rule, and the shortest wait between two timed switches.
constexpr double kSliceSeconds = 0.5;
constexpr double kMinimumWaitSeconds = 0.5;

}  // namespace

void Mixer::set_switch_clock(std::shared_ptr<SwitchClock> clock) {
    if (!clock || _auto_thread.joinable())
        return;
    switch_clock_.store(clock.get());
    auto old = std::exchange(switch_clock_owner_, std::move(clock));
    releaser_->retire(std::move(old));  // a render block may be waking it
}

void Mixer::call_active_deck_hook_(int old_index, int new_index) {
    if (!on_active_deck_change)
        return;
    try {
        on_active_deck_change(old_index, new_index);
    } catch (const std::exception& e) {
        mixer_log()->error("Error in active deck callback: {}", e.what());
    }
}

void Mixer::_start_automatic_switching() {
    if (_auto_thread.joinable())
        return;
    const auto loaded = _get_loaded_deck_indices();
    if (!loaded.empty()) {
        const int active = active_deck_index.load();
        if (std::find(loaded.begin(), loaded.end(), active) == loaded.end()) {
            active_deck_index.store(loaded.front(), std::memory_order_release);
            call_active_deck_hook_(-1, loaded.front());
        }
    }
    request_intro_clips();
    _auto_stop_event.store(false);
    auto_thread_ended_.store(false);
    _auto_thread = std::thread([this] {
        _automatic_switch_loop();
        auto_thread_ended_.store(true);
    });
}

void Mixer::_stop_automatic_switching() {
    if (_auto_thread.joinable()) {
        _auto_stop_event.store(true);
        if (SwitchClock* clock = switch_clock_.load())
            clock->wake();
        join_stopping_(_auto_thread, auto_thread_ended_, "automatic switching");
    }
    // Fades the render thread finished after the thread's last look.
    _deliver_finished_crossfades(false);
}

void Mixer::_automatic_switch_loop() {
    SwitchClock& clock = *switch_clock_.load();
    auto stopping = [this] { return _auto_stop_event.load(); };
    while (!stopping()) {
        try {
            // 1. The wait: the interval, less the fade when fades are on.
            double wait = static_cast<double>(auto_switch_interval.load());
            const double fade = crossfade_duration.load();
            if (crossfade_enabled.load() && std::isfinite(fade) && fade > 0.0)
                wait -= fade;
            wait = std::max(wait, kMinimumWaitSeconds);

            // 2. Wait in slices; after each, the level rule.
            const double deadline = clock.now() + wait;
            bool level_switched = false;
            while (!stopping() && !level_switched) {
                double now = clock.now();
                if (now >= deadline)
                    break;
                const double slice_end = std::min(deadline, now + kSliceSeconds);
                while (!stopping() && (now = clock.now()) < slice_end) {
                    clock.wait_for(slice_end - now);
                    _deliver_finished_crossfades(true);
                }
                if (stopping() || !level_switch_enabled.load())
                    continue;
                const std::optional<int> target = _check_level_switch();
                if (!target)
                    continue;
                if (crossfade_enabled.load() && !_crossfade_active.load()) {
                    _start_crossfade(active_deck_index.load(), *target);
                } else {
                    set_active_deck(*target);
                    _announce_auto_switch(*target);
                }
                _level_hold_until.store(clock.now() + level_hold_time.load());
                level_switched = true;
            }
            if (stopping())
                break;
            if (level_switched)
                continue;  // a level switch restarts the full wait

            // 3. The timed switch.
            const bool fading_before = _crossfade_active.load();
            const std::uint64_t announced = announcements_.load();
            next_deck();
            if (!fading_before && !_crossfade_active.load() && announcements_.load() == announced)
                _announce_auto_switch(active_deck_index.load());
        } catch (const std::exception& e) {
            mixer_log()->error("Error in automatic switching: {}", e.what());
            clock.wait_for(kSliceSeconds);
        } catch (...) {
            mixer_log()->error("Error in automatic switching: unknown error");
            clock.wait_for(kSliceSeconds);
        }
    }
}

std::optional<int> Mixer::_check_level_switch() {
    SwitchClock* clock = switch_clock_.load();
    if (clock != nullptr && clock->now() < _level_hold_until.load())
        return std::nullopt;
    if (_crossfade_active.load())
        return std::nullopt;
    const double threshold = level_threshold_db.load();
    const int active = active_deck_index.load();
    if (const Deck* deck = get_deck(active);
        deck != nullptr && deck->rms_level_db.load() >= threshold)
        return std::nullopt;
    const double trigger = threshold + level_hysteresis_db.load();
    std::optional<int> best;
    double best_level = 0.0;
    for (int index : _get_loaded_deck_indices()) {
        if (index == active)
            continue;
        const Deck& deck = *get_deck(index);
        const double level = deck.rms_level_db.load();
        if (!deck.is_playing.load() || !(level > trigger))
            continue;
        if (!best || level > best_level) {
            best = index;
            best_level = level;
        }
    }
    return best;
}

void Mixer::_announce_auto_switch(int index) {
    Deck* deck = get_deck(index);
    if (deck == nullptr)
        return;
    announcements_.fetch_add(1);
    if (_start_switch_intro(*deck))
        return;
    if (SpeechAnnouncer* speech = tts_manager.load()) {
        try {
            speech->speak(deck->name());
        } catch (const std::exception& e) {
            mixer_log()->error("Error announcing Deck {}: {}", deck->deck_id, e.what());
        }
    }
}

void Mixer::_deliver_finished_crossfades(bool announce) {
    std::uint32_t read = fade_read_.load(std::memory_order_relaxed);
    while (read != fade_write_.load(std::memory_order_acquire)) {
        const FadeEvent event = fade_events_[read % kFadeEvents];
        fade_read_.store(++read, std::memory_order_release);
        call_active_deck_hook_(event.from, event.to);
        if (announce && mode_.load() == Mode::automatic)
            _announce_auto_switch(event.to);
    }
}

void Mixer::_generate_automatic_mode(float* out, std::size_t frames) {
    if (_crossfade_active.load(std::memory_order_acquire))
        _generate_crossfade_audio(out, frames);
    else
        _generate_solo_mode(out, frames);
    _mix_switch_intro(out, frames);
}

}  // namespace tarvio
