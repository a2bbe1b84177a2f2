// audio/mixer: the mixer and its collaborators; modes, switching, routing, intro clips.
//
// Mixer: owns the decks and produces the master signal. For every block the
// output asks for, it takes the next block of each deck that takes part in
// the current mode, mixes them, applies the master volume and master effect
// chain, hands the result to the taps (master recorder, live streamer) and
// returns it to the device. It meters each deck, moves play positions on,
// loops or stops decks at the end of their files and feeds per-deck
// recorders. Also holds the modes, the active deck and the global
// transport.
//
// The class is split into files by concern:
//   mixer.cpp                construction, clean-up, deck access
//   mixer_render.cpp         the render path: callback, modes "mixer" and
//                            "solo", one deck's block, meters, taps
//   mixer_cache.cpp          decoded files: ensure_deck_loaded and the cache
//   mixer_transport.cpp      modes, deck selection, global transport
//   mixer_output_mode.cpp    master output against multiroom playback
//   mixer_multiroom.cpp      multiroom routing: devices per deck, workers,
//                            the multiroom render loop
//   mixer_automatic.cpp      automatic mode: the switching thread, the
//                            level rule, announcements
//   mixer_crossfade.cpp      crossfades (rendered on the render thread)
//   mixer_intro.cpp          intro clips mixed over solo/automatic output
//   mixer_deck_recording.cpp per-deck recorder feeds
//   mixer_deck_recorders.cpp starting and stopping per-deck recordings
//   mixer_record.cpp         the project record
//
// Threads:
// - Render thread (PortAudio's callback, the engine's virtual output, or
//   the multiroom thread; one at a time): _audio_callback, _generate_*,
//   _get_deck_audio, the meters, the taps. It takes no mixer lock, reads
//   mode, active_deck_index, master_volume and the deck fields as atomics,
//   reads decoded audio, deck recorders and live sources inside a
//   DeferredReleaser scope, and allocates nothing (scratch buffers are made
//   here for buffer_size frames).
// - User-interface thread: construction, cleanup, modes, transport, cache
//   changes, output devices; set_active_deck/next_deck/previous_deck also
//   on the automatic-switching thread. The cache is also written by
//   background decoders, the intro clips by the intro cache's decoder.
// - Automatic-switching thread (mode "automatic"): the timed and level
//   switches, announcements, and the hook calls of finished crossfades: the
//   render thread only flags the end of a fade and wakes this thread, so
//   that no hook, speech or clip lookup runs on the render thread.
// - Multiroom render thread (mode "multiroom" with a physical master
//   device): renders every deck, feeds one OutputDeviceWorker per device
//   and the virtual master bus; it alone changes the worker set while it
//   runs (the user-interface thread only after stopping it).
// - Hooks run on the thread where their event happens.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <portaudio.h>

#include "audio/decks/deck.h"
#include "audio/decoding/decoded_audio_cache.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/device_choice.h"
#include "audio/engine/output_device_worker.h"
#include "audio/mixer/intro_clip_cache.h"
#include "audio/mixer/intro_playback.h"
#include "audio/mixer/speech_announcer.h"
#include "audio/mixer/switch_clock.h"
#include "audio/realtime/audio_tap.h"
#include "audio/realtime/deferred_releaser.h"
#include "audio/realtime/routing_warning_limiter.h"
#include "audio/realtime/status_warning_limiter.h"
#include "utils/record.h"

namespace tarvio {

class EffectChain;

class Mixer {
  public:
    enum class Mode { mixer, solo, automatic, multiroom, unknown };
    /// The mode a mode text names; unknown for any other text.
    static Mode mode_from_text(std::string_view text);

    /// What one deck gave for a block (_get_deck_audio).
    enum class DeckBlock {
        absent,   // nothing: the deck ended or failed
        silence,  // a silent block (no audio yet, or the source had none)
        audio,    // a rendered block
    };

    /// Creates the decks, their chains and the master chain, then applies
    /// the output mode, which starts the master output. A failure to start
    /// it reaches the caller (AudioStreamError).
    Mixer(AudioEngine& engine, int num_decks = 10, std::shared_ptr<AudioTap> recorder = nullptr,
          std::shared_ptr<AudioTap> streamer = nullptr);
    /// Runs cleanup().
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    AudioEngine& audio_engine;
    const int num_decks;
    const std::shared_ptr<AudioTap> recorder;
    const std::shared_ptr<AudioTap> streamer;

    std::atomic<double> master_volume{0.8};
    std::atomic<int> active_deck_index{0};

    // Automatic-mode settings (the window copies section Automation here).
    std::atomic<int> auto_switch_interval{10};
    std::atomic<bool> crossfade_enabled{true};
    std::atomic<double> crossfade_duration{2.0};
    std::atomic<bool> level_switch_enabled{false};
    std::atomic<double> level_threshold_db{-30.0};
    std::atomic<double> level_hysteresis_db{3.0};
    std::atomic<double> level_hold_time{3.0};
    /// Switch-clock time before which level switching is held off.
    std::atomic<double> _level_hold_until{0.0};

    /// Speaks the names of decks automatic mode switches to; set by the
    /// owner before automatic mode is entered (null: no speech).
    std::atomic<SpeechAnnouncer*> tts_manager{nullptr};

    /// Blocks each multiroom device is kept ahead by, and the queue count
    /// at or below which the multiroom loop renders again.
    static constexpr std::size_t _multiroom_target_blocks = 6;
    static constexpr std::size_t _multiroom_refill_threshold = 3;

    std::function<void(std::string_view old_mode, std::string_view new_mode)> on_mode_change;
    std::function<void(int old_index, int new_index)> on_active_deck_change;
    std::function<void(const std::string& warning)> on_routing_error;
    std::function<void(int deck_id, const std::string& path)> on_deck_recording_started;
    std::function<void(int deck_id, const std::string& path, std::int64_t frames)>
        on_deck_recording_stopped;

    // --- Decks ---
    /// The deck at a 0-based index, or null outside 0 ... N-1.
    Deck* get_deck(int index) const;
    /// The deck with a 1-based number, or null.
    Deck* get_deck_by_id(int deck_id) const { return get_deck(deck_id - 1); }
    EffectChain& master_effects() const { return *master_effects_; }

    // --- Modes, selection, transport (mixer_transport.cpp) ---
    std::string mode() const;
    Mode mode_value() const { return mode_.load(); }
    void set_mode(std::string_view mode);
    bool set_active_deck(int index, bool trigger_switch_event = false);
    bool next_deck(std::optional<bool> use_crossfade = std::nullopt,
                   bool trigger_switch_event = false);
    bool previous_deck(std::optional<bool> use_crossfade = std::nullopt,
                       bool trigger_switch_event = false);
    std::vector<int> _get_loaded_deck_indices() const;
    void set_master_volume(double value);
    void play_all();
    void pause_all();
    void stop_all();
    void toggle_play_pause_all();
    bool is_any_playing() const;

    // --- Decoded files (mixer_cache.cpp) ---
    bool ensure_deck_loaded(Deck& deck);
    /// Gives a deck number its decoded frames: the mixer's cache and the
    /// deck's own audio_data change together; null drops both (a new source,
    /// an unloaded deck, a vanished file). The only way decoded audio reaches
    /// a deck.
    void install_deck_audio(int deck_id, std::shared_ptr<const DecodedAudio> audio);
    /// Removes only the cache entry; the deck keeps its own frames.
    void clear_deck_cache(int deck_id) { _loaded_audio_cache.remove(deck_id); }
    double get_deck_duration_seconds(const Deck& deck) const;
    DecodedAudioCache& loaded_audio_cache() { return _loaded_audio_cache; }

    // --- Project record (mixer_record.cpp) ---
    Record to_dict() const;
    /// Applies a record read from a project file: the mode is stored without
    /// starting or stopping anything, then the output mode is applied. A
    /// value that is not the required number throws std::invalid_argument
    /// and changes nothing.
    void from_dict(const Record& data);
    Record get_master_effects_dict() const;
    /// Hands a non-empty record to the master chain.
    void load_master_effects_dict(const Record& data);

    /// Stops everything: deck recordings, the live stream, automatic
    /// switching, multiroom playback, the master output; empties the caches.
    void cleanup();

    // --- Render path (mixer_render.cpp) ---
    void _audio_callback(float* output, unsigned long frames,
                         const PaStreamCallbackTimeInfo* time_info,
                         PaStreamCallbackFlags status) noexcept;
    /// The mode's mix before master processing, into `out` (frames x 2).
    void _generate_audio(float* out, std::size_t frames);
    void _generate_mixer_mode(float* out, std::size_t frames);
    void _generate_solo_mode(float* out, std::size_t frames);
    /// One deck's next block into `out` (frames x 2; zeros unless audio).
    DeckBlock _get_deck_audio(int deck_index, float* out, std::size_t frames) noexcept;
    void _update_deck_rms(Deck& deck, const float* block, std::size_t frames) noexcept;
    void _decay_deck_rms(Deck& deck) noexcept;
    void _handle_master_capture_output(const float* block, std::size_t frames) noexcept;
    /// Master volume, master chain, taps: the master bus of a finished mix.
    void _process_master_bus(float* block, std::size_t frames) noexcept;

    // --- Output mode and multiroom playback (mixer_output_mode.cpp) ---
    void _apply_output_mode();
    void restart_multiroom_routing();
    void _start_playback();
    void _stop_global_playback();
    void _start_multiroom_playback();
    void _stop_multiroom_playback();
    void _generate_multiroom_mode(float* out, std::size_t frames);
    void _emit_routing_warning(const std::string& text);

    // --- Multiroom routing (mixer_multiroom.cpp) ---
    /// Stores the deck's output device; in mode "multiroom" rebuilds the
    /// routing. False when no deck has that number.
    bool set_deck_output_device(int deck_id, std::optional<int> device_id,
                                const std::optional<std::string>& device_name);
    /// The device a deck plays on in multiroom mode: its own when usable,
    /// otherwise the master device (with a routing warning when `warn`;
    /// with `warn` only on the multiroom thread, or while it does not run).
    DeviceChoice _resolve_output_device_for_deck(int deck_index, bool warn = true);
    /// "default", "null" or the device index: decks with the same key share
    /// one worker.
    static std::string _normalize_device_key(const DeviceChoice& device);
    void _ensure_multiroom_workers();
    void _multiroom_loop();
    /// One block of every playing deck: the virtual sum (all decks, mixed)
    /// into `virtual_out` and, with `route`, each worker's mix.
    void _render_multiroom_block(float* virtual_out, std::size_t frames, bool route) noexcept;
    /// Master volume, master chain and taps for the virtual master bus.
    void _handle_virtual_master_output(float* block, std::size_t frames) noexcept;
    /// The keys of the running multiroom workers, in the order opened.
    std::vector<std::string> multiroom_worker_keys() const;
    bool multiroom_running() const { return _multiroom_thread.joinable(); }

    // --- Automatic mode (mixer_automatic.cpp, mixer_crossfade.cpp) ---
    void _start_automatic_switching();
    void _stop_automatic_switching();
    void _automatic_switch_loop();
    /// The deck the level rule switches to, or none.
    std::optional<int> _check_level_switch();
    void _announce_auto_switch(int index);
    /// Replaces the switching thread's clock (tests); only while automatic
    /// switching is stopped.
    void set_switch_clock(std::shared_ptr<SwitchClock> clock);
    /// Announcements made so far (intro clips started or names spoken).
    std::uint64_t announcements() const { return announcements_.load(); }
    void _generate_automatic_mode(float* out, std::size_t frames);
    /// Starts a crossfade, or, when its length is under one frame, switches
    /// at once. True when a fade started.
    bool _start_crossfade(int from_index, int to_index);
    void _generate_crossfade_audio(float* out, std::size_t frames) noexcept;
    void _finish_crossfade() noexcept;
    /// Calls the hook (and, with `announce` in mode "automatic", announces)
    /// for every crossfade the render thread finished since the last call.
    void _deliver_finished_crossfades(bool announce);
    bool crossfade_active() const { return _crossfade_active.load(); }

    // --- Intro clips (mixer_intro.cpp) ---
    /// Starts the deck's intro clip from its beginning when it is decoded;
    /// otherwise stops any clip and asks for the decode (false).
    bool _start_switch_intro(Deck& deck);
    void _stop_switch_intro();
    /// Asks the intro cache to decode every deck's intro clip.
    void request_intro_clips();
    /// The next `frames` of the playing clip into `out` (zero-filled past its
    /// end); false when no clip plays.
    bool _get_switch_intro_audio(float* out, std::size_t frames) noexcept;
    void _mix_switch_intro(float* base, std::size_t frames) noexcept;
    void _clear_intro_clips();
    bool intro_playing() const;
    IntroClipCache& _switch_intro_cache() { return intro_cache_; }

    // --- Per-deck recordings (mixer_deck_recorders.cpp; user-interface thread) ---
    /// Settings for deck recordings started from now on: sample_rate,
    /// channels, bit_depth, format, bitrate, pre_roll_seconds.
    void set_recorder_config(const Record& config);
    /// Records the deck into a new file deck<N>_<name>_<date>_<time>.<ext> in
    /// `output_folder`. False when it records already, there is no such deck
    /// or no settings, or the recording cannot start.
    bool start_deck_recording(int deck_id, const std::string& output_folder);
    /// Stops the deck's recording (if it records) and removes its recorder.
    void stop_deck_recording(int deck_id);
    bool is_deck_recording(int deck_id) const;

    // --- Per-deck recording feeds (mixer_deck_recording.cpp) ---
    /// Puts a deck's recorder in place (null removes it); the old one stays
    /// alive until no render block can be feeding it.
    void _set_deck_recorder_tap(int deck_id, std::shared_ptr<AudioTap> tap);
    std::shared_ptr<AudioTap> _deck_recorder_tap(int deck_id) const;
    void stop_all_deck_recordings();
    void _feed_deck_recorder(int deck_index, const float* block, std::size_t frames) noexcept;
    /// Renders, unheard, the playing decks other than `handled_a` and
    /// `handled_b` that are recorded or whose levels automatic mode needs.
    void _feed_non_active_deck_recorders(std::size_t frames, int handled_a,
                                         int handled_b = -1) noexcept;

  private:
    bool step_deck_(int step, std::optional<bool> use_crossfade, bool trigger_switch_event);
    void switch_at_once_(int from_index, int to_index);
    void call_active_deck_hook_(int old_index, int new_index);
    void publish_intro_(std::shared_ptr<IntroPlayback> playback);
    void deck_routing_warning_(int source, const std::string& text);
    void open_worker_(const DeviceChoice& device);
    int find_output_(const DeviceChoice& device) const;
    bool retry_pending_(const DeviceChoice& device, double now) const;
    void note_open_failure_(const DeviceChoice& device, double now);
    void forget_open_failure_(const DeviceChoice& device);
    void wait_multiroom_stop_(double seconds);
    /// Joins a thread told to stop, with a warning when it takes more than a
    /// second (a hook or device call that hangs).
    static void join_stopping_(std::thread& thread, const std::atomic<bool>& ended,
                               const char* what);

    // Declared first: the decks and the cache hand retired objects to it.
    std::shared_ptr<DeferredReleaser> releaser_;
    std::vector<std::unique_ptr<Deck>> decks_;
    std::shared_ptr<EffectChain> master_effects_;
    DecodedAudioCache _loaded_audio_cache;

    std::atomic<Mode> mode_{Mode::mixer};
    mutable std::mutex mode_text_mutex_;
    std::string mode_text_;  // the text of an unknown mode

    // Render scratch, buffer_size frames each (render thread only).
    const std::size_t block_capacity_;
    std::vector<float> _master_block;
    std::vector<float> _deck_block;
    std::vector<float> _spare_block;
    std::vector<float> _crossfade_block;
    std::vector<float> _intro_block;
    std::vector<float> _multiroom_virtual;

    // Render-thread rate limiters for status warnings and error lines.
    StatusWarningLimiter _status_limiter;
    StatusWarningLimiter _callback_error_limiter;
    StatusWarningLimiter _deck_error_limiter;

    // Automatic mode: the crossfade (its parameters are written before the
    // flag is set, and the render thread reads the flag first).
    std::atomic<bool> _crossfade_active{false};
    std::atomic<int> _crossfade_from_deck{0};
    std::atomic<int> _crossfade_to_deck{0};
    std::atomic<std::int64_t> _crossfade_samples_total{0};
    std::atomic<std::int64_t> _crossfade_samples_done{0};

    // Finished crossfades, from the render thread (producer) to the
    // switching thread, or to the user-interface thread once that thread has
    // ended (consumer). A full ring drops the newest event.
    struct FadeEvent {
        int from = 0;
        int to = 0;
    };
    static constexpr std::uint32_t kFadeEvents = 8;
    std::array<FadeEvent, kFadeEvents> fade_events_{};
    std::atomic<std::uint32_t> fade_write_{0};
    std::atomic<std::uint32_t> fade_read_{0};

    // The switching thread and its clock (owner, and the pointer the render
    // thread wakes it through).
    std::thread _auto_thread;
    std::atomic<bool> _auto_stop_event{false};
    std::atomic<bool> auto_thread_ended_{true};
    std::shared_ptr<SwitchClock> switch_clock_owner_;
    std::atomic<SwitchClock*> switch_clock_{nullptr};
    std::atomic<std::uint64_t> announcements_{0};

    // Intro clips: decoded clips by path, and the clip playing now
    // (owner under intro_mutex_, plain pointer for the render thread).
    IntroClipCache intro_cache_;
    std::mutex intro_mutex_;
    std::shared_ptr<IntroPlayback> intro_owner_;
    std::atomic<IntroPlayback*> _switch_intro_audio{nullptr};

    // Multiroom: one output per device key. Changed by the multiroom thread
    // while it runs (under workers_mutex_, which readers on other threads
    // take), otherwise by the user-interface thread.
    struct MultiroomOutput {
        DeviceChoice device;
        std::string key;
        std::unique_ptr<OutputDeviceWorker> worker;
        std::vector<float> mix;  // this block's mix for the device
        int blocks = 0;          // deck blocks in `mix`
    };
    struct OpenFailure {
        DeviceChoice device;
        double time = 0.0;
    };
    std::vector<MultiroomOutput> _multiroom_workers;
    mutable std::mutex workers_mutex_;
    std::thread _multiroom_thread;
    std::atomic<bool> _multiroom_stop_event{false};
    std::atomic<bool> multiroom_thread_ended_{true};
    std::mutex multiroom_wait_mutex_;
    std::condition_variable multiroom_wake_;
    // Per deck (index), refreshed on every pass of the worker set.
    std::vector<DeviceChoice> deck_routes_;
    std::vector<char> deck_needed_;
    std::vector<char> deck_open_failed_;
    std::vector<int> deck_outputs_;  // index into _multiroom_workers, or -1
    std::vector<OpenFailure> open_failures_;
    RoutingWarningLimiter routing_limiter_;
    StatusWarningLimiter multiroom_error_limiter_;

    // Per-deck recorders: owners on the control side, plain pointers for
    // the render thread (index deck_id - 1).
    mutable std::mutex deck_taps_mutex_;
    std::vector<std::shared_ptr<AudioTap>> deck_tap_owners_;
    std::unique_ptr<std::atomic<AudioTap*>[]> deck_taps_;
    std::optional<Record> _recorder_config;  // user-interface thread
};

}  // namespace tarvio
