// audio/decks: one playback slot with its source, transport state and settings.
//
// Deck: one playback slot. Holds one source (a local file, a network stream
// or a sound-card input), its transport state and play position, and the
// per-deck settings the mixer applies while rendering: volume, balance,
// mute, loop, an intro clip, an output device for multiroom playback and an
// effect chain. A deck never decodes or renders audio: the mixer keeps the
// decoded frames of file decks and pulls live audio from the deck's source
// handler.
//
// Threads:
// - User-interface operations (load_*, unload, play, pause, stop, seek_*,
//   set_*) run on control threads and are serialised by the re-entrant
//   `_lock`.
// - The render thread reads is_playing, volume, balance, mute, loop, the
//   live flags and the source handler without any lock (all atomic), moves
//   `position` on through PlayPosition, writes the levels, and ends playback
//   at the end of a file with _stop_at_end (a try-lock: it never waits).
// - Texts and the decoded audio (file_path, name, ...) are copied out under
//   a short internal mutex, so any thread may read them.
// - A source handler reports errors on its own thread; that changes the
//   state without the deck's lock.
// - on_state_change, on_playback_end and on_intro_file_change are set
//   before the deck is used. on_intro_file_change and the state changes
//   made on control threads run on the thread that made the change. What
//   the render thread does (the end of a file: the state change to "loaded"
//   and the end of playback) is only recorded there, in a DeckEventRing,
//   and reported on the DeckEventNotifier's thread, in the order it
//   happened (deliver_event); never on the render thread. A change made on
//   a control thread meanwhile may be reported before such a pending one;
//   every call carries the two states of its own change.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/decoding/decoded_audio.h"
#include "audio/decoding/file_reader.h"
#include "audio/realtime/play_position.h"
#include "audio/sources/source_factories.h"
#include "audio/sources/source_handler.h"
#include "utils/record.h"

namespace tarvio {

class DeferredReleaser;
class EffectChain;
class DeckEventNotifier;
struct DeckEvent;

class Deck {
  public:
    enum class State { empty, loaded, playing, paused, error };

    /// `releaser` keeps replaced source handlers alive while a render block
    /// may use them; `events` reports what happens on the render thread. A
    /// deck of its own gets one of each of its own.
    Deck(int deck_id, int sample_rate = 44100, int buffer_size = 2048,
         std::shared_ptr<DeferredReleaser> releaser = nullptr,
         std::shared_ptr<DeckEventNotifier> events = nullptr);
    /// Stops the source handler (and a notifier of its own, after it has
    /// delivered what is pending).
    ~Deck();
    Deck(const Deck&) = delete;
    Deck& operator=(const Deck&) = delete;

    const int deck_id;

    // --- Render-thread fields (atomic) ---
    std::atomic<bool> is_playing{false};
    std::atomic<bool> is_paused{false};
    std::atomic<double> volume{1.0};
    std::atomic<double> balance{0.0};
    std::atomic<bool> mute{false};
    std::atomic<bool> loop{false};
    PlayPosition position;
    std::atomic<float> rms_level{0.0f};
    std::atomic<float> rms_level_db{-60.0f};
    /// The largest sample of the deck's latest block (after volume and
    /// effects), linear; decays like rms_level while the deck is silent.
    std::atomic<float> peak_level{0.0f};
    /// Loudness normalisation of the deck's file, a factor applied before
    /// volume and balance (file decks only). 1 until the file is measured;
    /// load_file and unload set it back to 1.
    std::atomic<float> normalization_gain{1.0f};

    /// The deck's effect chain; set by the mixer right after construction.
    std::shared_ptr<EffectChain> effects;
    /// How live sources are created (tests hand in their own).
    SourceFactories sources;

    std::function<void(int deck_id, State old_state, State new_state)> on_state_change;
    std::function<void(int deck_id)> on_playback_end;
    /// The deck played silence because its file could not be read fast
    /// enough: once per episode, on the notifier's thread.
    std::function<void(int deck_id)> on_read_late;
    /// Called after set_intro_file with the new path (absent: none); the
    /// mixer sets it to have the clip decoded ahead of its first use.
    std::function<void(int deck_id, const std::optional<std::string>& path)> on_intro_file_change;

    // --- Reading the deck (any thread) ---
    State state() const { return state_.load(); }
    std::string name() const;
    std::optional<std::string> file_path() const;
    bool has_file_path() const { return has_file_path_.load(); }
    std::optional<std::string> intro_file() const;
    bool is_stream() const { return is_stream_.load(); }
    bool is_soundcard_input() const { return is_soundcard_input_.load(); }
    /// A sound-card input deck whose device a project named but which could
    /// not be opened (see keep_missing_input).
    bool is_missing_input() const { return missing_input_.load(); }
    std::optional<int> soundcard_device_id() const;
    std::optional<std::string> soundcard_device_name() const;
    std::optional<int> output_device_id() const;
    std::string output_device_name() const;
    /// The whole decoded file when the deck's reader holds one in memory.
    std::shared_ptr<const DecodedAudio> audio_data() const;
    /// The reader of the deck's file (null: none yet).
    std::shared_ptr<FileReader> reader() const;
    std::optional<int> sample_rate() const;
    std::optional<int> channels() const;
    std::shared_ptr<SourceHandler> stream_handler() const;
    int target_sample_rate() const { return _target_sample_rate; }
    int buffer_size() const { return _buffer_size; }

    // --- Operations (control threads) ---
    bool load_file(const std::string& path_or_url);
    bool load_soundcard_input(int device_index, const std::string& device_name);
    void unload();
    void set_output_device(std::optional<int> device_id,
                           const std::optional<std::string>& device_name);
    /// Stores the reader of the deck's file (rate and channel count with
    /// it); null clears it. Only the mixer calls it
    /// (Mixer::install_deck_reader), so that the deck and the mixer's set of
    /// readers always agree.
    void set_reader(std::shared_ptr<FileReader> reader);
    /// The end of a file that played while its reader was late (render
    /// thread): reported through on_read_late on the notifier's thread.
    void record_read_late() noexcept;
    /// Stops playback without moving the position and puts the deck into the
    /// state "error" (a file that vanished or could not be decoded).
    void mark_error();

    bool play();
    void pause();
    /// A deck with a source that is not playing becomes paused where it
    /// stands, without playing (a show put back after a crash: the decks
    /// that were on air wait to be resumed).
    void hold_paused();
    void stop();
    void toggle_play_pause();
    void set_volume(double value);
    void set_balance(double value);
    void set_mute(bool value);
    void toggle_mute();
    void set_loop(bool value);
    void toggle_loop();
    void seek(double seconds);
    void seek_samples(std::int64_t frames);
    void seek_relative(double seconds);
    double get_position_seconds() const;
    double get_duration_seconds() const;
    std::int64_t get_duration_samples() const;
    bool can_seek() const;
    void set_name(const std::string& name);
    void set_intro_file(const std::optional<std::string>& path);
    double get_effective_volume() const;
    /// (left gain, right gain): volume, mute and balance together.
    std::pair<double, double> get_left_right_volumes() const;
    /// get_left_right_volumes() with the file's normalisation gain.
    std::pair<double, double> get_file_gains() const;
    Record get_info() const;
    Record get_effects_dict() const;
    void load_effects_dict(const Record& data);

    // --- Project record (deck_record.cpp) ---
    /// The deck's record for a project file; empty for an empty deck
    /// without an intro clip.
    Record to_dict() const;
    /// Applies a record read from a project file; true when the deck now
    /// has something to play or an intro clip.
    bool from_dict(const Record& data);
    /// Keeps the path a project gave for a local file that cannot be
    /// opened: the deck holds it as its source and stays in "error".
    void _keep_missing_file(const std::string& path);
    /// The same for a sound-card input that cannot be opened: the deck keeps
    /// the device as its source (is_missing_input()), stays in "error" and
    /// writes the device back in to_dict.
    void keep_missing_input(int device_id, const std::string& device_name);

    // --- Project path memory ---
    void _remember_project_paths(const Record& deck_record);
    static bool _path_matches(const std::optional<std::string>& current,
                              const std::optional<std::string>& remembered);
    std::string _project_file_for_save() const;
    std::string _project_intro_file_for_save() const;

    // --- Render thread ---
    /// The live source to read this block, or null (render thread, inside a
    /// DeferredReleaser scope).
    SourceHandler* _handler_for_render() const noexcept {
        return handler_for_render_.load(std::memory_order_seq_cst);
    }
    /// Ends playback at the end of the file: stop() as the render thread may
    /// do it. Does nothing (false) when the user-interface thread holds the
    /// deck or moved the position since `ticket`; the next block tries again.
    bool _stop_at_end(PlayPosition::Ticket ticket);
    /// Records the end of playback for on_playback_end (render thread).
    void record_playback_end() noexcept;

    // --- Notifier thread ---
    /// Calls the hook an event recorded on the render thread is for.
    void deliver_event(const DeckEvent& event);

    static std::string_view state_text(State state);

    /// Stores a new state and reports a change through on_state_change:
    /// at once on a control thread (the main window puts decks whose file
    /// vanished or could not be decoded into the error state), through the
    /// notifier from the render thread (the end of a file).
    void _set_state(State state, bool on_render_thread = false);

  private:
    void drop_handler_();
    void install_handler_(std::shared_ptr<SourceHandler> handler);
    void forget_source_memory_();
    void forget_intro_memory_();
    void on_source_error_(const char* what, const std::string& message);
    void call_state_hook_(State old_state, State new_state);

    const int _target_sample_rate;
    const int _buffer_size;
    std::shared_ptr<DeferredReleaser> releaser_;
    std::shared_ptr<DeckEventNotifier> events_;
    const bool own_events_;  // the notifier is this deck's alone

    mutable std::recursive_mutex _lock;  // user-interface operations

    std::atomic<State> state_{State::empty};
    std::atomic<bool> is_stream_{false};
    std::atomic<bool> is_soundcard_input_{false};
    std::atomic<bool> missing_input_{false};  // cleared with every source change
    std::atomic<bool> has_file_path_{false};
    std::atomic<int> output_device_id_{-1};  // -1: the global output
    std::atomic<SourceHandler*> handler_for_render_{nullptr};

    mutable std::mutex fields_mutex_;  // guards the fields below, held briefly
    std::string name_;
    std::optional<std::string> file_path_;
    std::optional<std::string> intro_file_;
    std::optional<std::string> _project_file_original;
    std::optional<std::string> _project_file_resolved;
    std::optional<std::string> _project_intro_file_original;
    std::optional<std::string> _project_intro_file_resolved;
    std::optional<int> soundcard_device_id_;
    std::optional<std::string> soundcard_device_name_;
    std::string output_device_name_ = "default";
    std::shared_ptr<FileReader> reader_;
    std::optional<int> sample_rate_;
    std::optional<int> channels_;
    std::shared_ptr<SourceHandler> stream_handler_;
};

}  // namespace tarvio
