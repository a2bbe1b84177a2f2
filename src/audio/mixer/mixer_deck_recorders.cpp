// Mixer: starting and stopping per-deck recordings. Each recorded deck has
// a Recorder of its own, made with the settings given last, and put in
// place as the deck's recorder tap, which the render paths feed.
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "audio/engine/audio_loggers.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "config/record_values.h"
#include "utils/helpers.h"

namespace tarvio {

namespace {

// Reads a number from the record: an absent value gives the fallback through value_or, and a
// std::invalid_argument from record_real also gives the fallback; any other exception reaches the
// caller.
double setting(const Record& config, const std::string& key, double fallback) {
    try {
        return record_real(config, key).value_or(fallback);
    } catch (const std::invalid_argument&) {
        return fallback;
    }
}

std::string text_setting(const Record& config, const std::string& key,
                         const std::string& fallback) {
    const Value* value = config.find(key);
    // An absent key or a std::monostate value returns the fallback before record_text is called;
    // anything record_text throws is not caught here and reaches the caller.
    if (value == nullptr || std::holds_alternative<std::monostate>(*value))
        return fallback;
    return record_text(config, key).value_or(fallback);
}

}  // namespace

void Mixer::set_recorder_config(const Record& config) {
    // Only recordings started later use this copy; a running Recorder keeps the values it was
    // built with.
    _recorder_config = config;
}

bool Mixer::start_deck_recording(int deck_id, const std::string& output_folder) {
    // Refusing here keeps a running Recorder from being replaced as the deck's tap.
    if (is_deck_recording(deck_id))
        return false;
    const Deck* deck = get_deck_by_id(deck_id);
    // No recording can start until set_recorder_config has been called at least once.
    if (deck == nullptr || !_recorder_config)
        return false;
    try {
        const Record& config = *_recorder_config;
        const std::string format = text_setting(config, "format", "wav");
        // Missing settings give 44100 Hz, 2 channels, 16 bits, "wav", 192 and 30.0 seconds of
        // pre-roll; static_cast<int> truncates, so 44100.9 becomes 44100.
        auto recorder =
            std::make_shared<Recorder>(static_cast<int>(setting(config, "sample_rate", 44100)),
                                       static_cast<int>(setting(config, "channels", 2)),
                                       static_cast<int>(setting(config, "bit_depth", 16)), format,
                                       static_cast<int>(setting(config, "bitrate", 192)),
                                       setting(config, "pre_roll_seconds", 30.0));
        // Both hooks capture this and deck_id, so the mixer's hooks are told which deck the path
        // belongs to.
        recorder->on_recording_started = [this, deck_id](const std::string& path) {
            if (on_deck_recording_started)
                on_deck_recording_started(deck_id, path);
        };
        recorder->on_recording_stopped = [this, deck_id](const std::string& path,
                                                         std::int64_t frames) {
            if (on_deck_recording_stopped)
                on_deck_recording_stopped(deck_id, path, frames);
        };
        _set_deck_recorder_tap(deck_id, recorder);
        // For deck 2 the prefix is "deck2_" followed by the deck's name as sanitize_filename
        // returns it.
        const std::string prefix =
            "deck" + std::to_string(deck_id) + "_" + sanitize_filename(deck->name());
        const auto path =
            std::filesystem::path(output_folder) / generate_recording_filename(format, prefix);
        if (!recorder->start_recording(path.string())) {
            // Removing the tap again means a failed start leaves no idle Recorder attached to the
            // deck.
            _set_deck_recorder_tap(deck_id, nullptr);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // Errors from the settings, the Recorder's construction or start_recording all end here,
        // and the tap is removed.
        mixer_log()->error("Failed to start deck {} recording: {}", deck_id, e.what());
        _set_deck_recorder_tap(deck_id, nullptr);
        return false;
    }
}

void Mixer::stop_deck_recording(int deck_id) {
    auto tap = _deck_recorder_tap(deck_id);
    if (!tap)
        return;
    // A tap that is not a Recorder, or is not recording, is only removed.
    if (auto recorder = std::dynamic_pointer_cast<Recorder>(tap);
        recorder && recorder->is_recording()) {
        try {
            recorder->stop_recording();
        } catch (const std::exception& e) {
            mixer_log()->error("Error stopping deck {} recording: {}", deck_id, e.what());
        }
    }
    // The tap is removed even when stop_recording threw.
    _set_deck_recorder_tap(deck_id, nullptr);
}

bool Mixer::is_deck_recording(int deck_id) const {
    // A missing tap, or one that is not a Recorder, counts as not recording.
    auto recorder = std::dynamic_pointer_cast<Recorder>(_deck_recorder_tap(deck_id));
    return recorder && recorder->is_recording();
}

}  // namespace tarvio
