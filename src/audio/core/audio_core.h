// audio/core: the audio side as one object, built before the window; the shutdown order.
//
// AudioCore: the program's audio side as one object. It builds, from the
// settings, the engine, the master recorder, the live streamer, the mixer
// with its decks (which starts the output), the speech manager with the
// mixer's announcer, and the background decoder of freshly loaded files;
// and it ends them in one fixed order (shutdown). The application builds it
// before the main window and hands it over; the window only connects its
// notifications and posts what they report to its own thread.
//
// The engine's backup output device comes from [Audio]
// backup_output_device; its notices about a lost device are the window's to
// connect (engine().set_output_notice_handler) and are disconnected first
// by shutdown().
//
// The output device opens on a helper thread (AudioEngine::
// open_next_start_in_background), so building the core never waits for
// the sound system; the engine's notices say when no device could be
// opened (the timed virtual output then runs, so decks, recording and
// streaming keep working) or when the device plays at its own rate behind
// a converter. Should that helper thread not start, the device opens here,
// and when it cannot be opened the mixer runs on the virtual output
// ("null"); output_fallback() then says so.
//
// Threads: construction, apply_speech_settings(), shutdown() and the
// destructor on the user-interface thread; the objects it hands out say
// which of their members other threads use. The preload delivery runs on a
// decoder thread, never after shutdown() has returned.
#pragma once

#include <memory>

#include "audio/core/deck_preloader.h"
#include "audio/mixer/tts_announcer.h"
#include "utils/record.h"

namespace tarvio {

class AudioEngine;
class ConfigManager;
class DeckLoudnessNormalizer;
class MasterLoudnessMeter;
class IcecastStreamer;
class Mixer;
class Recorder;
class TTSManager;

class AudioCore {
  public:
    /// Builds everything from `settings`, which it does not keep.
    explicit AudioCore(const ConfigManager& settings);
    /// Runs shutdown().
    ~AudioCore();
    AudioCore(const AudioCore&) = delete;
    AudioCore& operator=(const AudioCore&) = delete;

    /// Whether streaming_config asks the credential store for the login now
    /// (which may wait for the store's time limit), or leaves it to be read
    /// when the stream starts.
    enum class LoginRead { now, deferred };
    /// The streamer's configuration from section Streaming; read with
    /// LoginRead::now when a stream starts.
    static Record streaming_config(const ConfigManager& settings, LoginRead login = LoginRead::now);

    AudioEngine& engine() const { return *engine_; }
    /// The engine for threads that may outlive a caller's own references.
    const std::shared_ptr<AudioEngine>& shared_engine() const { return engine_; }
    Recorder& recorder() const { return *recorder_; }
    IcecastStreamer& streamer() const { return *streamer_; }
    Mixer& mixer() const { return *mixer_; }
    TTSManager& speech() const { return *speech_; }
    DeckPreloader& preloader() const { return *preloader_; }
    /// The master bus's live loudness.
    MasterLoudnessMeter& loudness_meter() const { return *loudness_meter_; }
    /// File decks' loudness and normalisation gains; null after shutdown().
    DeckLoudnessNormalizer* normalizer() const { return normalizer_.get(); }

    /// True when the configured output could not be opened and the virtual
    /// output runs in its place.
    bool output_fallback() const { return output_fallback_; }

    /// Takes section TTS: on/off, engine, voice, rate and volume.
    void apply_speech_settings(const ConfigManager& settings);

    /// Ends everything in order: decoders deliver nothing more, speech
    /// stops, a master recording is finished without a notification, then
    /// the mixer stops deck recordings, the live stream (without a stop
    /// notification), automatic switching, multiroom playback and the
    /// output, and drops its cached audio; last, the mixer's notifications
    /// are disconnected. Safe to run twice.
    void shutdown();
    bool is_shut_down() const { return shut_down_; }

  private:
    void build_mixer(const ConfigManager& settings, int buffer_size, int sample_rate);
    void build_loudness(const ConfigManager& settings);
    void stop_master_recording_quietly();

    std::shared_ptr<AudioEngine> engine_;
    std::shared_ptr<Recorder> recorder_;
    std::shared_ptr<IcecastStreamer> streamer_;
    std::shared_ptr<MasterLoudnessMeter> loudness_meter_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<DeckLoudnessNormalizer> normalizer_;
    std::shared_ptr<TTSManager> speech_;
    std::unique_ptr<TtsAnnouncer> announcer_;
    std::unique_ptr<DeckPreloader> preloader_;
    bool output_fallback_ = false;
    bool shut_down_ = false;
};

}  // namespace tarvio
