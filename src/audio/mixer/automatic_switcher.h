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
// The switcher works on its mixer: it reads the automation settings and
// the active deck there and switches through set_active_deck and
// next_deck.
//
// Threads:
// - User-interface thread: start, stop, set_switch_clock (only while
//   stopped), start_crossfade and switch_at_once (also the switching
//   thread).
// - Switching thread: the timed and level switches, announcements, and the
//   delivery of finished crossfades (after it has ended, stop() delivers
//   them on the user-interface thread).
// - Render thread: render_crossfade, which reads the crossfade state (its
//   parameters are written before the active flag, and read after it),
//   writes the fade-event ring (single producer) and wakes the clock.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "audio/mixer/deck_renderer.h"
#include "audio/mixer/intro_player.h"
#include "audio/mixer/switch_clock.h"
#include "audio/realtime/deferred_releaser.h"

namespace tarvio {

class Mixer;

class AutomaticSwitcher {
  public:
    AutomaticSwitcher(Mixer& mixer, DeckRenderer& renderer, IntroPlayer& intro,
                      std::shared_ptr<DeferredReleaser> releaser);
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
