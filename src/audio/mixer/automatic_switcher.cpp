// AutomaticSwitcher: the switching thread, the level rule, announcements
// and crossfades.
#include "audio/mixer/automatic_switcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

#include "audio/mixer/mixer.h"
#include "audio/mixer/steady_switch_clock.h"
#include "audio/mixer/stopping_thread.h"
#include "audio/realtime/realtime_check.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

// The longest plain wait between two looks at the stop signal and the
// level rule, and the shortest wait between two timed switches.
constexpr double kSliceSeconds = 0.5;
// Floor on the timed wait. An interval of 2 s with a 2 s fade gives 0, which is raised to 0.5 s so
// the loop never runs timed switches without any wait.
constexpr double kMinimumWaitSeconds = 0.5;

}  // namespace

// The scratch blocks hold block_capacity stereo frames (two floats each), so render_crossfade
// renders both decks without allocating. live_settings_ points at the same default object that
// settings_ owns.
AutomaticSwitcher::AutomaticSwitcher(Mixer& mixer, DeckRenderer& renderer, IntroPlayer& intro,
                                     std::shared_ptr<DeferredReleaser> releaser,
                                     ActiveDeckHook active_deck_changed)
    : mixer_(mixer),
      renderer_(renderer),
      intro_(intro),
      releaser_(std::move(releaser)),
      active_deck_changed_(std::move(active_deck_changed)),
      settings_(std::make_shared<const AutomaticSettings>()),
      live_settings_(settings_.get()),
      from_block_(renderer.block_capacity() * 2, 0.0f),
      to_block_(renderer.block_capacity() * 2, 0.0f),
      clock_owner_(std::make_shared<SteadySwitchClock>()) {
    // clock_ is the raw pointer that stop and finish_crossfade_ wake through; clock_owner_ keeps
    // that object alive.
    clock_.store(clock_owner_.get());
}

AutomaticSwitcher::~AutomaticSwitcher() {
    stop();
}

// The copy is taken under the lock, so set_settings cannot swap out and retire the object while it
// is being copied.
AutomaticSettings AutomaticSwitcher::settings() const {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    return *settings_;
}

void AutomaticSwitcher::set_settings(const AutomaticSettings& settings) {
    auto next = std::make_shared<const AutomaticSettings>(settings);
    std::shared_ptr<const AutomaticSettings> old;
    {
        std::lock_guard<std::mutex> lock(settings_mutex_);
        // The render-thread pointer moves to the new object before the owner is replaced, both
        // under the lock, so both readers end up on the same set.
        live_settings_.store(next.get(), std::memory_order_seq_cst);
        old = std::exchange(settings_, std::move(next));
    }
    releaser_->retire(std::move(old));  // a render block may be reading it
}

void AutomaticSwitcher::set_switch_clock(std::shared_ptr<SwitchClock> clock) {
    // A null clock is ignored, as is any call while the thread exists, because run_ holds a
    // reference to the clock it loaded when it started.
    if (!clock || thread_.joinable())
        return;
    // The raw pointer changes first; the old clock is retired rather than freed because
    // finish_crossfade_ may still be calling wake on it.
    clock_.store(clock.get());
    auto old = std::exchange(clock_owner_, std::move(clock));
    releaser_->retire(std::move(old));  // a render block may be waking it
}

void AutomaticSwitcher::start() {
    if (thread_.joinable())
        return;
    // With loaded decks {2, 3} and active 0, deck 2 becomes active and the hook gets (-1, 2). With
    // no loaded decks, the index is left as it is.
    const auto loaded = mixer_._get_loaded_deck_indices();
    if (!loaded.empty()) {
        const int active = mixer_.active_deck_index.load();
        if (std::find(loaded.begin(), loaded.end(), active) == loaded.end()) {
            mixer_.active_deck_index.store(loaded.front(), std::memory_order_release);
            active_deck_changed_(-1, loaded.front());
        }
    }
    for (int i = 0; i < mixer_.num_decks; ++i)
        if (auto path = mixer_.get_deck(i)->intro_file())
            intro_.request(*path);
    // thread_ended_ is set only after run_ returns, so join_stopping_thread can tell whether the
    // thread has finished.
    stop_requested_.store(false);
    thread_ended_.store(false);
    thread_ = std::thread([this] {
        run_();
        thread_ended_.store(true);
    });
}

void AutomaticSwitcher::stop() {
    if (thread_.joinable()) {
        // The wake lets a wait in run_ end before its slice is over, so the stop request is seen
        // sooner.
        stop_requested_.store(true);
        if (SwitchClock* clock = clock_.load())
            clock->wake();
        join_stopping_thread(thread_, thread_ended_, "automatic switching");
    }
    // Fades the render thread finished after the thread's last look.
    deliver_finished_crossfades_(false);
}

void AutomaticSwitcher::run_() {
    // Loaded once: set_switch_clock refuses while thread_ is joinable, so the clock cannot change
    // under this reference.
    SwitchClock& clock = *clock_.load();
    auto stopping = [this] { return stop_requested_.load(); };
    while (!stopping()) {
        try {
            // The wait: the interval, less the fade when fades are on.
            const AutomaticSettings settings_now = settings();
            // Interval 10 with a 2 s fade on gives a wait of 8, so the fade ends at about the
            // interval. Interval 1 with a 2 s fade gives -1, which is raised to 0.5.
            double wait = static_cast<double>(settings_now.auto_switch_interval);
            const double fade = settings_now.crossfade_duration;
            if (settings_now.crossfade_enabled && std::isfinite(fade) && fade > 0.0)
                wait -= fade;
            wait = std::max(wait, kMinimumWaitSeconds);

            // Wait in slices; after each, the level rule.
            const double deadline = clock.now() + wait;
            bool level_switched = false;
            while (!stopping() && !level_switched) {
                double now = clock.now();
                if (now >= deadline)
                    break;
                // Each slice is at most 0.5 s, so the level rule is checked at least twice a
                // second; a deadline 8 s away takes sixteen slices.
                const double slice_end = std::min(deadline, now + kSliceSeconds);
                // now is re-read after every wait_for and the wait repeats until slice_end, so an
                // early return does not shorten the slice. Each return delivers fades the render
                // thread has finished.
                while (!stopping() && (now = clock.now()) < slice_end) {
                    clock.wait_for(slice_end - now);
                    deliver_finished_crossfades_(true);
                }
                const AutomaticSettings current = settings();
                // continue goes back to the slice loop, which still runs until the deadline.
                if (stopping() || !current.level_switch_enabled)
                    continue;
                const std::optional<int> target = check_level_switch();
                if (!target)
                    continue;
                // A fade is started only when fades are on and none is running; it is announced
                // later, when its event is delivered. Otherwise the switch happens at once and is
                // announced here.
                if (current.crossfade_enabled && !active_.load()) {
                    start_crossfade(mixer_.active_deck_index.load(), *target);
                } else {
                    mixer_.set_active_deck(*target);
                    announce(*target);
                }
                // Holds off further level switches: at clock time 100 with a hold of 3,
                // check_level_switch returns none until 103.
                _level_hold_until.store(clock.now() + current.level_hold_time);
                level_switched = true;
            }
            if (stopping())
                break;
            if (level_switched)
                continue;  // a level switch restarts the full wait

            // The timed switch.
            const bool fading_before = active_.load();
            const std::uint64_t announced = announcements_.load();
            mixer_.next_deck();
            if (!fading_before && !active_.load() && announcements_.load() == announced)
                announce(mixer_.active_deck_index.load());
        } catch (const std::exception& e) {
            // Logs the error and waits one slice before looping again, so a repeating error does
            // not spin.
            mixer_log()->error("Error in automatic switching: {}", e.what());
            clock.wait_for(kSliceSeconds);
        } catch (...) {
            mixer_log()->error("Error in automatic switching: unknown error");
            clock.wait_for(kSliceSeconds);
        }
    }
}

// With threshold -30 and hysteresis 3: active deck at -45, others at -28 and -20 gives the -20
// deck. A deck at exactly -27 does not count, since the level must be strictly above the trigger.
std::optional<int> AutomaticSwitcher::check_level_switch() {
    SwitchClock* clock = clock_.load();
    if (clock != nullptr && clock->now() < _level_hold_until.load())
        return std::nullopt;
    if (active_.load())
        return std::nullopt;
    const AutomaticSettings current = settings();
    const double threshold = current.level_threshold_db;
    const int active = mixer_.active_deck_index.load();
    // A missing active deck is treated as silent.
    if (const Deck* deck = mixer_.get_deck(active);
        deck != nullptr && deck->rms_level_db.load() >= threshold)
        return std::nullopt;
    const double trigger = threshold + current.level_hysteresis_db;
    std::optional<int> best;
    double best_level = 0.0;
    for (int index : mixer_._get_loaded_deck_indices()) {
        if (index == active)
            continue;
        const Deck& deck = *mixer_.get_deck(index);
        const double level = deck.rms_level_db.load();
        // The negated comparison also skips a NaN level.
        if (!deck.is_playing.load() || !(level > trigger))
            continue;
        if (!best || level > best_level) {
            best = index;
            best_level = level;
        }
    }
    return best;
}

void AutomaticSwitcher::announce(int index) {
    Deck* deck = mixer_.get_deck(index);
    if (deck == nullptr)
        return;
    // Counted before either path, so the count rises even when no clip starts and speaking is
    // unavailable or throws; run_ compares against this counter.
    announcements_.fetch_add(1);
    // A started intro clip takes the place of the spoken name.
    if (intro_.start(*deck))
        return;
    if (SpeechAnnouncer* speech = mixer_.tts_manager.load()) {
        try {
            speech->speak(deck->name());
        } catch (const std::exception& e) {
            mixer_log()->error("Error announcing Deck {}: {}", deck->deck_id, e.what());
        }
    }
}

void AutomaticSwitcher::deliver_finished_crossfades_(bool announce_switch) {
    // Only this function advances fade_read_. The counters run freely and map to slots through %
    // kFadeEvents.
    std::uint32_t read = fade_read_.load(std::memory_order_relaxed);
    while (read != fade_write_.load(std::memory_order_acquire)) {
        const FadeEvent event = fade_events_[read % kFadeEvents];
        // The slot is released before the hook runs, so the render thread may reuse it during the
        // call.
        fade_read_.store(++read, std::memory_order_release);
        active_deck_changed_(event.from, event.to);
        // stop passes false: the hook still runs for each event, but nothing is announced.
        if (announce_switch && mixer_.mode() == Mixer::Mode::automatic)
            announce(event.to);
    }
}

bool AutomaticSwitcher::start_crossfade(int from_index, int to_index) {
    // A 2.0 s duration at 48000 Hz gives 96000 frames.
    const double frames = settings().crossfade_duration * mixer_.audio_engine.sample_rate;
    // Under one frame (a length of 0 from a hand-edited file, or a value
    // that is not a number) there is nothing to fade: switch at once.
    if (!std::isfinite(frames) || frames < 1.0) {
        switch_at_once_(from_index, to_index);
        return false;
    }
    from_deck_.store(from_index);
    to_deck_.store(to_index);
    // The cap keeps the conversion to int64 in range for huge durations; since frames is at least
    // 1 here, total is at least 1.
    samples_total_.store(static_cast<std::int64_t>(std::min(frames, 1e15)));
    samples_done_.store(0);
    active_.store(true, std::memory_order_release);  // published last
    return true;
}

// What the end of a fade does, done on the calling thread.
void AutomaticSwitcher::switch_at_once_(int from_index, int to_index) {
    // An unknown target does nothing: no switch and no hook call.
    if (mixer_.get_deck(to_index) == nullptr)
        return;
    mixer_.active_deck_index.store(to_index, std::memory_order_release);
    active_deck_changed_(from_index, to_index);
    if (mixer_.mode() == Mixer::Mode::automatic)
        announce(to_index);
}

// One deck's block for the fade: zeros when the deck is missing or not
// playing (it then does not advance either).
void AutomaticSwitcher::render_fade_deck_(int index, float* block, std::size_t frames) noexcept {
    const Deck* deck = mixer_.get_deck(index);
    // A deck that is missing or not playing contributes silence and is not advanced.
    if (deck == nullptr || !deck->is_playing.load(std::memory_order_acquire)) {
        std::memset(block, 0, frames * 2 * sizeof(float));
        return;
    }
    // The recorder is fed only when the renderer actually produced a block.
    if (renderer_.render(index, block, frames) != DeckRenderer::Block::absent)
        renderer_.feed_recorder(index, block, frames);
}

void AutomaticSwitcher::render_crossfade(float* out, std::size_t frames) noexcept {
    // A block larger than the scratch vectors comes out as silence instead of overrunning them.
    TARVIO_RT_EXPECT(frames <= renderer_.block_capacity(), {
        std::memset(out, 0, frames * 2 * sizeof(float));
        return;
    });
    const int from = from_deck_.load(std::memory_order_relaxed);
    const int to = to_deck_.load(std::memory_order_relaxed);
    const std::int64_t total = samples_total_.load(std::memory_order_relaxed);
    const std::int64_t done_before = samples_done_.load(std::memory_order_relaxed);
    const std::int64_t done_after = done_before + static_cast<std::int64_t>(frames);
    // Progress is stored before rendering; only this thread writes it while the fade runs.
    samples_done_.store(done_after, std::memory_order_relaxed);
    // With total 96000 and 512-frame blocks, the first block ramps from 0 to about 0.0053; the
    // last block's g1 is clamped to 1.
    const double g0 = total > 0 ? static_cast<double>(done_before) / total : 1.0;
    const double g1 = total > 0 ? std::min(1.0, static_cast<double>(done_after) / total) : 1.0;

    float* from_block = from_block_.data();
    float* to_block = to_block_.data();
    render_fade_deck_(from, from_block, frames);
    // When both sides are the same deck, it is rendered only once, so it advances by one block,
    // not two.
    if (to != from)
        render_fade_deck_(to, to_block, frames);
    const bool levels_needed =
        settings_for_render().level_switch_enabled && mixer_.mode() == Mixer::Mode::automatic;
    // levels_needed is true only when the level rule is on and the mixer is in mode automatic.
    renderer_.render_unheard(frames, levels_needed, from, to);

    if (to == from) {
        // The two gains add up to one: the deck's own block.
        std::memcpy(out, from_block, frames * 2 * sizeof(float));
    } else {
        // The gain rises linearly from g0 at the first frame to g1 at the last; a one-frame block
        // uses g1.
        const double step = frames > 1 ? (g1 - g0) / static_cast<double>(frames - 1) : 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double g = frames > 1 ? g0 + step * static_cast<double>(i) : g1;
            const auto gain_in = static_cast<float>(g);
            // The two gains add up to one on every frame.
            const auto gain_out = static_cast<float>(1.0 - g);
            out[2 * i] = from_block[2 * i] * gain_out + to_block[2 * i] * gain_in;
            out[2 * i + 1] = from_block[2 * i + 1] * gain_out + to_block[2 * i + 1] * gain_in;
        }
    }
    // The fade ends on the block whose frames reach total.
    if (done_after >= total)
        finish_crossfade_();
    // Soft clipping applies on both paths, including the copied single-deck block.
    AudioEngine::soft_clip(out, frames * 2);
}

void AutomaticSwitcher::finish_crossfade_() noexcept {
    const int from = from_deck_.load(std::memory_order_relaxed);
    const int to = to_deck_.load(std::memory_order_relaxed);
    // The flag is cleared first, so run_ and check_level_switch stop seeing a fade. The target
    // becomes active only if it is a valid index.
    active_.store(false, std::memory_order_release);
    if (to >= 0 && to < mixer_.num_decks)
        mixer_.active_deck_index.store(to, std::memory_order_release);
    // Hand the event to the switching thread; a full ring keeps the older
    // events (the active deck is already right).
    const std::uint32_t write = fade_write_.load(std::memory_order_relaxed);
    // The subtraction wraps as unsigned, so the fill count stays right after the counters
    // overflow. With 8 events pending, the new one is dropped.
    if (write - fade_read_.load(std::memory_order_acquire) < kFadeEvents) {
        fade_events_[write % kFadeEvents] = FadeEvent{from, to};
        fade_write_.store(write + 1, std::memory_order_release);
    }
    // The wake lets the switching thread deliver the event without waiting out its slice.
    if (SwitchClock* clock = clock_.load(std::memory_order_acquire))
        clock->wake();
}

}  // namespace tarvio
