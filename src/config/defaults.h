// The program-wide constants: default settings (in the order a new
// config.ini is written), modes, source kinds, deck states, the deck range,
// language names, open-file filters, recording formats, the program's
// identity and the project file extension.
//
// Threads: constant data, any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvio {

// ---- Default settings ------------------------------------------------------

struct DefaultSetting {
    const char* key;
    const char* value;  // the text form written to config.ini
};

struct DefaultSection {
    const char* name;
    std::vector<DefaultSetting> settings;
};

/// Written to a new config.ini in this order. [Streaming] credentials is
/// listed for completeness but never written: the login lives in the
/// credential store.
inline const std::vector<DefaultSection> DEFAULT_CONFIG = {
    {"General", {{"language", "system"}, {"theme", "system"}, {"deck_count", "10"}}},
    {"Audio",
     {{"output_device", "default"},
      {"backup_output_device", ""},
      {"buffer_size", "2048"},
      {"sample_rate", "48000"},
      {"loudness_normalization", "False"},
      {"loudness_target_lufs", "-23.0"},
      {"loudness_max_gain_db", "12.0"},
      {"true_peak_ceiling_dbtp", "-1.0"}}},
    {"Automation",
     {{"switch_interval", "10"},
      {"crossfade_enabled", "True"},
      {"crossfade_duration", "2.0"},
      {"level_switch_enabled", "False"},
      {"level_threshold_db", "-30"},
      {"level_hysteresis_db", "3"},
      {"level_hold_time", "3"}}},
    {"UI",
     {{"show_statusbar", "True"},
      {"show_level_meter", "True"},
      {"deck_list_focus", "True"},
      {"force_dataview", "False"},
      {"window_width", "1200"},
      {"window_height", "800"}}},
    {"Recorder",
     {{"format", "wav"},
      {"output_directory", ""},
      {"bit_depth", "16"},
      {"bitrate", "192"},
      {"pre_roll_seconds", "30"}}},
    {"Streaming",
     {{"server", ""},
      {"port", "8000"},
      {"mountpoint", "/stream"},
      {"credentials", ""},
      {"codec", "mp3"},
      {"bitrate", "192"},
      {"name", "Tarvio Live"},
      {"description", ""},
      {"genre", ""},
      {"url", ""},
      {"public", "False"},
      {"connect_at_startup", "False"},
      {"auto_reconnect", "True"},
      {"reconnect_wait", "5"},
      {"queue_blocks", "128"},
      {"writer_poll_ms", "100"},
      {"ffmpeg_close_timeout", "5.0"},
      {"ffmpeg_loglevel", "error"},
      {"max_reconnect_attempts", "5"},
      {"connection_timeout", "10"},
      {"read_timeout", "30"}}},
    {"TTS",
     {{"tts_enabled", "False"},
      {"tts_engine", ""},
      {"tts_voice", ""},
      {"tts_rate", "0"},
      {"tts_volume", "-1"}}},
    {"Recent", {{"max_recent_items", "10"}}},
    {"Logging", {{"level", "INFO"}, {"file_logging", "True"}, {"console_logging", "False"}}},
    {"Presenter",
     {{"track_end_warning_seconds", "10"},
      {"dead_air_seconds", "8"},
      {"dead_air_level_db", "-50"}}},
};

// ---- Mixer modes, source kinds, deck states ---------------------------------

inline constexpr const char* MODE_MIXER = "mixer";
inline constexpr const char* MODE_SOLO = "solo";
inline constexpr const char* MODE_AUTOMATIC = "automatic";
inline constexpr const char* MODE_MULTIROOM = "multiroom";

inline constexpr const char* SOURCE_TYPE_FILE = "file";
inline constexpr const char* SOURCE_TYPE_STREAM = "stream";
inline constexpr const char* SOURCE_TYPE_SOUNDCARD_INPUT = "soundcard_input";

inline constexpr const char* DECK_STATE_EMPTY = "empty";
inline constexpr const char* DECK_STATE_LOADED = "loaded";
inline constexpr const char* DECK_STATE_PLAYING = "playing";
inline constexpr const char* DECK_STATE_PAUSED = "paused";
inline constexpr const char* DECK_STATE_ERROR = "error";

/// Smallest and largest deck count.
inline constexpr std::pair<int, int> VALID_DECK_RANGE{1, 128};

// ---- Languages and file dialogs ---------------------------------------------

/// Display names of language codes, in this order.
inline const std::vector<std::pair<std::string, std::string>> LANGUAGE_NAMES = {
    {"en", "English"},
    {"de", "Deutsch"},
    {"fr",
     "Fran\xC3\xA7"
     "ais"},
};

/// The display name of a language code, or the code itself when unknown.
inline std::string language_display_name(std::string_view code) {
    for (const auto& [c, name] : LANGUAGE_NAMES)
        if (c == code)
            return name;
    return std::string(code);
}

/// Label and pattern pairs of the open-file dialog, in this order (not translated).
inline const std::vector<std::pair<std::string, std::string>> SUPPORTED_FILE_FORMATS = {
    {"Audio Files", "*.mp3;*.wav;*.ogg;*.flac"},
    {"MP3 Files", "*.mp3"},
    {"WAV Files", "*.wav"},
    {"OGG Files", "*.ogg"},
    {"FLAC Files", "*.flac"},
    {"All Files", "*.*"},
};

// ---- Recording formats -------------------------------------------------------

struct RecordingFormat {
    std::string key;        // value of [Recorder] format
    std::string extension;  // with the leading dot
    std::string name;       // shown to the user
    std::string codec;      // ffmpeg encoder; empty for the native format
    bool native;            // written by the program itself (no ffmpeg)
    bool uses_bitrate;
    std::vector<std::string> ffmpeg_options;  // extra encoder arguments
};

/// In the order the options dialog lists them.
inline const std::vector<RecordingFormat> RECORDING_FORMATS = {
    {"wav", ".wav", "WAV", "", true, false, {}},
    {"mp3", ".mp3", "MP3", "libmp3lame", false, true, {}},
    {"ogg", ".ogg", "OGG Vorbis", "libvorbis", false, true, {}},
    {"opus", ".opus", "Opus", "libopus", false, true, {}},
    {"flac", ".flac", "FLAC", "flac", false, false, {"-compression_level", "5"}},
};

/// The format with this key, or nullptr.
inline const RecordingFormat* find_recording_format(std::string_view key) {
    for (const auto& f : RECORDING_FORMATS)
        if (f.key == key)
            return &f;
    return nullptr;
}

// ---- Program identity and project files -------------------------------------

inline constexpr const char* APP_NAME = "Tarvio Audio Player";
inline constexpr const char* APP_VERSION = "0.7.5";
inline constexpr const char* APP_CODE_NAME = "Brisolt";
inline constexpr const char* APP_AUTHOR = "The Tarvio developers";
inline constexpr const char* APP_WEBSITE = "https://tarvio.org";

inline constexpr const char* PROJECT_FILE_EXT = ".tvpj";
inline constexpr const char* PROJECT_FILE_FILTER = "Tarvio Audio Project (*.tvpj)|*.tvpj";

}  // namespace tarvio
