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
//   mixer_automatic.cpp      automatic mode: switching, crossfades, intros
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
//   changes; set_active_deck/next_deck/previous_deck also on the automatic
//   switching thread. The cache is also written by background decoders.
// - Hooks run on the thread where their event happens.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <portaudio.h>

#include "audio/audio_engine.h"
#include "audio/audio_tap.h"
#include "audio/deck.h"
#include "audio/decoded_audio_cache.h"
#include "audio/deferred_releaser.h"
#include "audio/status_warning_limiter.h"
#include "utils/record.h"

namespace tarvio {

class EffectChain;

class Mixer {
  public:
    enum class Mode { mixer, solo, automatic, multiroom, unknown };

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
    /// Stores decoded frames for a deck number (background decoders).
    void store_deck_audio(int deck_id, std::shared_ptr<const DecodedAudio> audio);
    void clear_deck_cache(int deck_id);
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

    // --- Automatic mode and intro clips (mixer_automatic.cpp) ---
    void _start_automatic_switching();
    void _stop_automatic_switching();
    void _generate_automatic_mode(float* out, std::size_t frames);
    void _start_crossfade(int from_index, int to_index);
    bool crossfade_active() const { return _crossfade_active.load(); }
    bool _start_switch_intro(Deck& deck);
    void _mix_switch_intro(float* base, std::size_t frames) noexcept;
    void _clear_intro_clips();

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

    // Per-deck recorders: owners on the control side, plain pointers for
    // the render thread (index deck_id - 1).
    mutable std::mutex deck_taps_mutex_;
    std::vector<std::shared_ptr<AudioTap>> deck_tap_owners_;
    std::unique_ptr<std::atomic<AudioTap*>[]> deck_taps_;
    std::optional<Record> _recorder_config;  // user-interface thread
};

}  // namespace tarvio
