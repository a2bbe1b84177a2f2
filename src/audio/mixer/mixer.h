// audio/mixer: the mixer and its collaborators; modes, switching, routing, intro clips.
//
// Mixer: owns the decks and produces the master signal. For every block the
// output asks for, it takes the next block of each deck that takes part in
// the current mode, mixes them, applies the master volume and master effect
// chain, hands the result to the taps (master recorder, live streamer) and
// returns it to the device. Also holds the modes, the active deck, the
// global transport, the cache of decoded files and the project record.
//
// The work of the modes is done by collaborators the mixer owns:
//   DeckRenderer       one deck's block, meters, recorder feeds (every mode)
//   DeckRecorders      per-deck recordings and their taps
//   IntroPlayer        intro clips mixed over solo/automatic output
//   AutomaticSwitcher  mode "automatic": its settings (AutomaticSettings),
//                      switching thread, level rule, crossfades
//   MultiroomRouter    mode "multiroom": devices per deck, workers, the
//                      multiroom render thread
//   DeckEventNotifier  the decks' hooks for what happens on the render thread
// The mixer's own files: mixer.cpp (construction, clean-up, decks),
// mixer_render.cpp (the render path), mixer_transport.cpp (modes, selection,
// transport), mixer_output_mode.cpp (master output against multiroom),
// mixer_cache.cpp (decoded files), mixer_deck_recording.cpp, mixer_record.cpp.
//
// Threads:
// - Render thread (PortAudio's callback, the engine's virtual output, or
//   the multiroom thread; one at a time): _audio_callback, _generate_audio,
//   _process_master_bus. It takes no mixer lock, reads the mode, the active
//   deck, the master volume and the deck fields as atomics, reads decoded
//   audio, deck recorders and live sources inside a DeferredReleaser scope,
//   allocates nothing (scratch buffers are made here for buffer_size frames)
//   and calls no hook.
// - User-interface thread: construction, cleanup, modes, transport, cache
//   changes, output devices, recordings; set_active_deck, next_deck and
//   previous_deck also on the automatic-switching thread. The cache is also
//   written by background decoders.
// - Hooks: on_mode_change on the thread that changed the mode;
//   on_active_deck_change on the thread that switched (the switching thread
//   for the end of a crossfade); on_routing_error on the thread that found
//   the fault (the user-interface or the multiroom thread); the deck hooks
//   as the Deck says (render-thread events on the notifier's thread).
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

#include "audio/decks/deck.h"
#include "audio/decks/deck_event_notifier.h"
#include "audio/decoding/decoded_audio_cache.h"
#include "audio/engine/audio_engine.h"
#include "audio/mixer/automatic_switcher.h"
#include "audio/mixer/deck_recorders.h"
#include "audio/mixer/deck_renderer.h"
#include "audio/mixer/intro_player.h"
#include "audio/mixer/master_meter.h"
#include "audio/mixer/multiroom_router.h"
#include "audio/mixer/speech_announcer.h"
#include "audio/realtime/audio_tap.h"
#include "audio/realtime/deferred_releaser.h"
#include "audio/realtime/status_warning_limiter.h"
#include "utils/record.h"

namespace tarvio {

class EffectChain;

class Mixer {
  public:
    enum class Mode { mixer, solo, automatic, multiroom, unknown };
    /// The mode a mode text names; unknown for any other text.
    static Mode mode_from_text(std::string_view text);
    /// The text of a mode ("mixer", ...); empty for unknown.
    static std::string_view text_of(Mode mode);

    /// Creates the decks, their chains and the master chain, then applies
    /// the output mode, which starts the master output. A failure to start
    /// it reaches the caller (AudioStreamError). The taps take the master
    /// bus: the master recorder, the live streamer, the loudness meter.
    Mixer(AudioEngine& engine, int num_decks = 10, std::shared_ptr<AudioTap> recorder = nullptr,
          std::shared_ptr<AudioTap> streamer = nullptr,
          std::shared_ptr<AudioTap> loudness = nullptr);
    /// Runs cleanup(), then delivers the decks' last events.
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    AudioEngine& audio_engine;
    const int num_decks;
    const std::shared_ptr<AudioTap> recorder;
    const std::shared_ptr<AudioTap> streamer;
    const std::shared_ptr<AudioTap> loudness;

    std::atomic<double> master_volume{0.8};
    std::atomic<int> active_deck_index{0};

    /// Speaks the names of decks automatic mode switches to; set by the
    /// owner before automatic mode is entered (null: no speech).
    std::atomic<SpeechAnnouncer*> tts_manager{nullptr};

    std::function<void(Mode old_mode, Mode new_mode)> on_mode_change;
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
    /// The master signal's peak meter (measured after the master chain).
    MasterMeter& master_meter() { return master_meter_; }

    // --- Modes, selection, transport (mixer_transport.cpp) ---
    Mode mode() const { return mode_.load(std::memory_order_acquire); }
    /// Changes the mode: starts or stops automatic switching, applies the
    /// output mode and calls on_mode_change. Mode::unknown renders silence.
    void set_mode(Mode mode);
    /// The mode a text names (mode buttons, project files); an unknown text
    /// is kept for the project record and renders silence.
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

    // --- File readers (mixer_cache.cpp) ---
    /// A live deck: true with a source handler. A file deck: true when it
    /// has a reader, or one could be opened now (which reads the file's
    /// header only; the reader decodes on its own thread).
    bool ensure_deck_loaded(Deck& deck);
    /// Gives a deck number its reader: the mixer's set of readers and the
    /// deck's own reader change together; null drops both (a new source,
    /// an unloaded deck, a vanished file). The only way file audio reaches
    /// a deck.
    void install_deck_reader(int deck_id, std::shared_ptr<FileReader> reader);
    /// The same with a whole decoded file (a resident reader); null drops.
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

    // --- Output devices (mixer_output_mode.cpp) ---
    /// Stores the deck's output device; in mode "multiroom" rebuilds the
    /// routing. False when no deck has that number.
    bool set_deck_output_device(int deck_id, std::optional<int> device_id,
                                const std::optional<std::string>& device_name);
    /// In mode "multiroom", stops the routing and starts it again for the
    /// current devices.
    void restart_multiroom_routing();

    // --- Per-deck recordings (mixer_deck_recording.cpp) ---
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
    void stop_all_deck_recordings();

    /// Stops everything: deck recordings, the live stream, automatic
    /// switching, multiroom playback, the master output; empties the caches.
    void cleanup();

    // --- Render path (mixer_render.cpp; render thread) ---
    void _audio_callback(float* output, unsigned long frames,
                         const PaStreamCallbackTimeInfo* time_info,
                         PaStreamCallbackFlags status) noexcept;
    /// The mode's mix before master processing, into `out` (frames x 2,
    /// at most buffer_size frames).
    void _generate_audio(float* out, std::size_t frames);
    /// Master volume, master chain, taps: the master bus of a finished mix.
    void _process_master_bus(float* block, std::size_t frames) noexcept;

    // --- Collaborators (tests and benchmarks reach them here; the
    // automatic-mode settings are the switcher's: automatic_switcher().settings()) ---
    DeckRenderer& deck_renderer() { return renderer_; }
    DeckRecorders& deck_recorders() { return recorders_; }
    IntroPlayer& intro_player() { return intro_; }
    AutomaticSwitcher& automatic_switcher() { return automatic_; }
    MultiroomRouter& multiroom_router() { return multiroom_; }
    DeckEventNotifier& deck_events() { return *deck_events_; }

  private:
    void _generate_mixer_mode(float* out, std::size_t frames);
    void _generate_solo_mode(float* out, std::size_t frames);
    void _generate_automatic_mode(float* out, std::size_t frames);
    void _generate_multiroom_mode(float* out, std::size_t frames);
    void _handle_master_capture_output(const float* block, std::size_t frames) noexcept;
    void _apply_output_mode();
    void _start_playback();
    void _stop_global_playback();
    void _emit_routing_warning(const std::string& text);
    bool step_deck_(int step, std::optional<bool> use_crossfade, bool trigger_switch_event);
    void change_mode_(Mode mode, std::string_view text);
    void call_active_deck_hook_(int old_index, int new_index);

    // Declared first: the decks and the cache hand retired objects to it.
    std::shared_ptr<DeferredReleaser> releaser_;
    std::vector<std::unique_ptr<Deck>> decks_;
    std::shared_ptr<EffectChain> master_effects_;
    DecodedAudioCache _loaded_audio_cache;

    std::atomic<Mode> mode_{Mode::mixer};
    mutable std::mutex mode_text_mutex_;
    std::string unknown_mode_text_;  // the text of an unknown mode

    // Render scratch, buffer_size frames each (render thread only).
    const std::size_t block_capacity_;
    std::vector<float> master_block_;
    std::vector<float> deck_block_;

    // Shared with the decks; ~Mixer ends its thread while the decks exist.
    std::shared_ptr<DeckEventNotifier> deck_events_;

    // Render-thread rate limiters for status warnings and error lines.
    StatusWarningLimiter status_limiter_;
    StatusWarningLimiter callback_error_limiter_;

    MasterMeter master_meter_;
    DeckRecorders recorders_;
    DeckRenderer renderer_;
    IntroPlayer intro_;
    AutomaticSwitcher automatic_;
    MultiroomRouter multiroom_;
};

}  // namespace tarvio
