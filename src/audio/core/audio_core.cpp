#include "audio/core/audio_core.h"

#include <exception>
#include <string>

#include "audio/engine/audio_engine.h"
#include "audio/mixer/automatic_settings.h"
#include "audio/loudness/deck_loudness_normalizer.h"
#include "audio/loudness/master_loudness_meter.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "speech/tts_manager.h"
#include "utils/logger.h"
#include "utils/startup_trace.h"

namespace tarvio {

namespace {

Logger& log() {
    static Logger logger = get_logger("audio");
    return logger;
}

int whole(const ConfigManager& settings, const char* section, const char* key, int fallback) {
    return static_cast<int>(settings.getint(section, key, fallback));
}

}  // namespace

AudioCore::AudioCore(const ConfigManager& settings) {
    const int buffer_size = whole(settings, "Audio", "buffer_size", 2048);
    const int sample_rate = whole(settings, "Audio", "sample_rate", 44100);
    const std::string device =
        settings.get("Audio", "output_device", "default").value_or("default");
    engine_ = std::make_shared<AudioEngine>(buffer_size, sample_rate, Value(device));
    // The device opens on a helper thread while the window is built: the
    // first look at the system's sound devices can take a second. A device
    // that refuses the rate plays at its own rate behind a converter, so
    // everything here is built at the configured rate.
    engine_->open_next_start_in_background();
    StartupTrace::mark("audio: engine made");
    recorder_ =
        std::make_shared<Recorder>(sample_rate, 2, whole(settings, "Recorder", "bit_depth", 16),
                                   settings.get("Recorder", "format", "wav").value_or("wav"),
                                   whole(settings, "Recorder", "bitrate", 192),
                                   settings.getfloat("Recorder", "pre_roll_seconds", 30.0),
                                   Recorder::RingSetUp::in_background);
    // The login is read when a stream starts, never before the window shows:
    // the credential store may keep a caller waiting for its time limit.
    streamer_ = std::make_shared<IcecastStreamer>(sample_rate, 2,
                                                  streaming_config(settings, LoginRead::deferred),
                                                  static_cast<std::size_t>(buffer_size));
    StartupTrace::mark("audio: recorder and streamer made");
    loudness_meter_ = std::make_shared<MasterLoudnessMeter>(static_cast<unsigned long>(sample_rate),
                                                            static_cast<std::size_t>(buffer_size));
    build_mixer(settings, buffer_size, sample_rate);
    StartupTrace::mark("audio: mixer made, output opening");
    build_loudness(settings);
    // Empty unless the user chose one; "default" is the system's default.
    engine_->set_backup_device(
        Value(settings.get("Audio", "backup_output_device", "").value_or("")));

    speech_ = std::make_shared<TTSManager>();
    announcer_ = std::make_unique<TtsAnnouncer>(*speech_);
    mixer_->tts_manager.store(announcer_.get());
    apply_speech_settings(settings);
    StartupTrace::mark("audio: speech manager made");

    preloader_ = std::make_unique<DeckPreloader>(engine_, nullptr);
}

AudioCore::~AudioCore() {
    shutdown();
    // The mixer goes before the engine and the taps it uses.
    mixer_.reset();
}

void AudioCore::build_mixer(const ConfigManager& settings, int buffer_size, int sample_rate) {
    const int deck_count = settings.get_deck_count();
    try {
        mixer_ =
            std::make_unique<Mixer>(*engine_, deck_count, recorder_, streamer_, loudness_meter_);
    } catch (const std::exception& e) {
        log()->error("Could not start the audio output ({}); using no output device", e.what());
        engine_ =
            std::make_shared<AudioEngine>(buffer_size, sample_rate, Value(std::string("null")));
        mixer_ =
            std::make_unique<Mixer>(*engine_, deck_count, recorder_, streamer_, loudness_meter_);
        output_fallback_ = true;
    }
    mixer_->automatic_switcher().set_settings(AutomaticSettings::from_settings(settings));
}

void AudioCore::build_loudness(const ConfigManager& settings) {
    // The integrated loudness starts again with every recording and stream.
    loudness_meter_->watch_sessions({[recorder = recorder_] { return recorder->is_recording(); },
                                     [streamer = streamer_] { return streamer->is_streaming(); }});
    loudness_meter_->start();
    auto cache = std::make_shared<LoudnessCache>(settings.config_path().parent_path() /
                                                 LoudnessCache::kFileName);
    normalizer_ = std::make_unique<DeckLoudnessNormalizer>(*mixer_, std::move(cache),
                                                           NormalizationSettings::from(settings));
}

void AudioCore::apply_speech_settings(const ConfigManager& settings) {
    speech_->tts_enabled = settings.getboolean("TTS", "tts_enabled", false);
    speech_->configure(settings.get("TTS", "tts_engine", "").value_or(""),
                       settings.get("TTS", "tts_voice", "").value_or(""),
                       whole(settings, "TTS", "tts_rate", 0),
                       whole(settings, "TTS", "tts_volume", -1));
}

void AudioCore::shutdown() {
    if (shut_down_)
        return;
    shut_down_ = true;
    // Decoders still running deliver nothing from here on.
    preloader_->set_deliver(nullptr);
    preloader_->wait_for_workers();
    engine_->set_output_notice_handler(nullptr);
    speech_->shutdown();
    // Nothing looks at the decks or the master bus any more.
    normalizer_.reset();
    loudness_meter_->stop();
    // The master recording is finished before the mixer stops, so its file
    // is complete and its stop report reaches nobody.
    stop_master_recording_quietly();
    mixer_->cleanup();
    // The threads that report are stopped now.
    mixer_->on_mode_change = nullptr;
    mixer_->on_active_deck_change = nullptr;
    mixer_->on_routing_error = nullptr;
    mixer_->on_deck_recording_started = nullptr;
    mixer_->on_deck_recording_stopped = nullptr;
    mixer_->tts_manager.store(nullptr);
    recorder_->on_recording_started = nullptr;
    recorder_->on_recording_stopped = nullptr;
}

void AudioCore::stop_master_recording_quietly() {
    if (!recorder_->is_recording())
        return;
    recorder_->on_recording_stopped = nullptr;
    recorder_->stop_recording();
}

Record AudioCore::streaming_config(const ConfigManager& settings, LoginRead login) {
    auto text = [&](const char* key, const char* fallback) {
        return Value(settings.get("Streaming", key, fallback).value_or(fallback));
    };
    auto number = [&](const char* key, std::int64_t fallback) {
        return Value(settings.getint("Streaming", key, fallback));
    };
    Record config;
    config.set("server", text("server", ""));
    config.set("port", number("port", 8000));
    config.set("mountpoint", text("mountpoint", "/stream"));
    // The login stays in memory: never logged, never shown. Deferred, only
    // a login still in the file (in memory, no store call) is taken.
    if (login == LoginRead::now) {
        config.set("credentials", text("credentials", ""));
    } else {
        config.set("credentials",
                   Value(settings.config().get("Streaming", "credentials").value_or("")));
        config.set("credentials_deferred", Value(true));
    }
    config.set("codec", text("codec", "mp3"));
    config.set("bitrate", number("bitrate", 192));
    config.set("name", text("name", "Tarvio Live"));
    config.set("description", text("description", ""));
    config.set("genre", text("genre", ""));
    config.set("url", text("url", ""));
    config.set("public", Value(settings.getboolean("Streaming", "public", false)));
    config.set("auto_reconnect", Value(settings.getboolean("Streaming", "auto_reconnect", true)));
    config.set("reconnect_wait", number("reconnect_wait", 5));
    config.set("queue_blocks", number("queue_blocks", 128));
    config.set("writer_poll_ms", number("writer_poll_ms", 100));
    config.set("ffmpeg_close_timeout",
               Value(settings.getfloat("Streaming", "ffmpeg_close_timeout", 5.0)));
    config.set("ffmpeg_loglevel", text("ffmpeg_loglevel", "error"));
    return config;
}

}  // namespace tarvio
