// AutomaticSwitcher: mode "automatic". A thread of its own steps through
// the loaded decks on a timer (with a crossfade or at once) and, when level
// switching is on, switches to a loud playing deck while the active one is
// silent. The deck switched to is announced by its intro clip, or by
// speaking its name. Crossfades are rendered on the render thread; at the
// end of one the render thread makes the new deck active, records the
// switch in a small event ring (FadeEvent) and wakes the switching thread,
// which calls the active-deck hook and makes the announcement, so that no
// hook, speech or clip lookup runs on the render thread.
//
// The switcher owns the automatic-mode settings (AutomaticSettings) and
// publishes them whole: a new set replaces the old one as one immutable
// object behind an atomic pointer, and the old one is retired through the
// deferred releaser. It works on its mixer through the mixer's public
// operations (decks, the active deck, set_active_deck, next_deck) and tells
// it of a switch it made through the hook it was given.
//
// Threads:
// - User-interface thread: start, stop, set_settings, set_switch_clock
//   (only while stopped), start_crossfade and switch_at_once (also the
//   switching thread). settings() on any thread but the render thread.
// - Switching thread: the timed and level switches, announcements, and the
//   delivery of finished crossfades (after it has ended, stop() delivers
//   them on the user-interface thread).
// - Render thread: render_crossfade, which reads the crossfade state (its
//   parameters are written before the active flag, and read after it),
//   writes the fade-event ring (single producer) and wakes the clock;
//   settings_for_render inside a DeferredReleaser scope.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/mixer/automatic_settings.h"
#include "audio/mixer/deck_renderer.h"
#include "audio/mixer/intro_player.h"
#include "audio/mixer/switch_clock.h"
#include "audio/realtime/deferred_releaser.h"

namespace tarvio {

class Mixer;

class AutomaticSwitcher {
  public:
    /// Called with the old and the new active index after every switch the
    /// switcher made (on the thread that made it, see Threads).
    using ActiveDeckHook = std::function<void(int old_index, int new_index)>;

    AutomaticSwitcher(Mixer& mixer, DeckRenderer& renderer, IntroPlayer& intro,
                      std::shared_ptr<DeferredReleaser> releaser,
                      ActiveDeckHook active_deck_changed);
    /// Runs stop().
    ~AutomaticSwitcher();
    AutomaticSwitcher(const AutomaticSwitcher&) = delete;
    AutomaticSwitcher& operator=(const AutomaticSwitcher&) = delete;

    /// Makes the first loaded deck active when the active one has no
    /// source, asks for every deck's intro clip and starts the thread.
    void start();
    /// Ends the thread and delivers the crossfades finished meanwhile.
    void stop();
    bool running() const { return thread_.joinable(); }

    /// The settings in force (a copy; not on the render thread).
    AutomaticSettings settings() const;
    /// Replaces the settings whole; the switching thread uses them from its
    /// next look, the render thread from its next block.
    void set_settings(const AutomaticSettings& settings);
    /// The settings in force, for the render thread: valid while the
    /// caller's DeferredReleaser::ReaderScope lives. Lock-free.
    const AutomaticSettings& settings_for_render() const noexcept {
        return *live_settings_.load(std::memory_order_seq_cst);
    }

    /// Replaces the switching thread's clock (tests); only while stopped.
    void set_switch_clock(std::shared_ptr<SwitchClock> clock);
    /// Announcements made so far (intro clips started or names spoken).
    std::uint64_t announcements() const { return announcements_.load(); }

    /// The deck the level rule switches to, or none.
    std::optional<int> check_level_switch();
    /// Announces the deck: its intro clip, or its name spoken.
    void announce(int index);

    /// Starts a crossfade, or, when its length is under one frame, switches
    /// at once. True when a fade started.
    bool start_crossfade(int from_index, int to_index);
    bool crossfade_active() const { return active_.load(); }

    /// One block of the running crossfade into `out` (render thread).
    void render_crossfade(float* out, std::size_t frames) noexcept;

  private:
    struct FadeEvent {
        int from = 0;
        int to = 0;
    };
    static constexpr std::uint32_t kFadeEvents = 8;

    void run_();
    void switch_at_once_(int from_index, int to_index);
    void finish_crossfade_() noexcept;
    /// Calls the hook (and, with `announce` in mode "automatic", announces)
    /// for every crossfade the render thread finished since the last call.
    void deliver_finished_crossfades_(bool announce);
    void render_fade_deck_(int index, float* block, std::size_t frames) noexcept;

    Mixer& mixer_;
    DeckRenderer& renderer_;
    IntroPlayer& intro_;
    std::shared_ptr<DeferredReleaser> releaser_;
    const ActiveDeckHook active_deck_changed_;

    // The settings: the owning pointer under settings_mutex_ (writers and
    // readers off the render thread), the same object for the render thread.
    mutable std::mutex settings_mutex_;
    std::shared_ptr<const AutomaticSettings> settings_;
    std::atomic<const AutomaticSettings*> live_settings_{nullptr};
    /// Switch-clock time before which level switching is held off
    /// (switching thread).
    std::atomic<double> _level_hold_until{0.0};

    // The crossfade (parameters first, the flag published last).
    std::atomic<bool> active_{false};
    std::atomic<int> from_deck_{0};
    std::atomic<int> to_deck_{0};
    std::atomic<std::int64_t> samples_total_{0};
    std::atomic<std::int64_t> samples_done_{0};
    std::vector<float> from_block_;  // render scratch
    std::vector<float> to_block_;

    // Finished crossfades, from the render thread (producer) to the
    // switching thread, or to the user-interface thread once that thread has
    // ended (consumer). A full ring drops the newest event.
    std::array<FadeEvent, kFadeEvents> fade_events_{};
    std::atomic<std::uint32_t> fade_write_{0};
    std::atomic<std::uint32_t> fade_read_{0};

    // The switching thread and its clock (owner, and the pointer the render
    // thread wakes it through).
    std::thread thread_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> thread_ended_{true};
    std::shared_ptr<SwitchClock> clock_owner_;
    std::atomic<SwitchClock*> clock_{nullptr};
    std::atomic<std::uint64_t> announcements_{0};
};

}  // namespace tarvio
