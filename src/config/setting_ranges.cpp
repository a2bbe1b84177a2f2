/*
 * Holds a constant table of limits per section and key. find_setting_range searches it linearly
 * after normalising the key and returns a pointer into the static table, valid for the whole run.
 * contains checks a value against the inclusive bounds and, for power-of-two entries, its form;
 * describe gives the text for a warning.
 */
#include "config/setting_ranges.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "config/ini_document.h"

namespace tarvio {
namespace {

// Settings the program clamps itself where it reads them (deck_count,
// pre_roll_seconds, queue_blocks, writer_poll_ms) keep that behaviour and
// are not listed here.
constexpr std::array kRanges = {
    SettingRange{"Audio", "buffer_size", 64, 16384, true},
    SettingRange{"Audio", "sample_rate", 8000, 384000},
    SettingRange{"Audio", "loudness_target_lufs", -40, -5},
    SettingRange{"Audio", "loudness_max_gain_db", 0, 40},
    SettingRange{"Audio", "true_peak_ceiling_dbtp", -20, 0},
    SettingRange{"Automation", "switch_interval", 1, 86400},
    SettingRange{"Automation", "crossfade_duration", 0, 60},
    SettingRange{"Automation", "level_threshold_db", -120, 0},
    SettingRange{"Automation", "level_hysteresis_db", 0, 60},
    SettingRange{"Automation", "level_hold_time", 0, 3600},
    SettingRange{"UI", "window_width", 100, 16384},
    SettingRange{"UI", "window_height", 100, 16384},
    SettingRange{"Recorder", "bitrate", 8, 640},
    SettingRange{"Streaming", "port", 1, 65535},
    SettingRange{"Streaming", "bitrate", 8, 640},
    SettingRange{"Streaming", "reconnect_wait", 0, 3600},
    SettingRange{"Streaming", "ffmpeg_close_timeout", 0, 300},
    SettingRange{"Streaming", "max_reconnect_attempts", 0, 1000000},
    SettingRange{"Streaming", "connection_timeout", 1, 3600},
    SettingRange{"Streaming", "read_timeout", 1, 3600},
    SettingRange{"TTS", "tts_rate", -100, 100},
    SettingRange{"TTS", "tts_volume", -1, 100},
    SettingRange{"Recent", "max_recent_items", 0, 100},
    SettingRange{"Presenter", "track_end_warning_seconds", 0, 3600},
    SettingRange{"Presenter", "dead_air_seconds", 0, 3600},
    SettingRange{"Presenter", "dead_air_level_db", -120, 0},
};

bool is_power_of_two(double value) {
    // Values below 1 and fractions are refused before frexp is consulted.
    if (value < 1 || value != std::floor(value))
        return false;
    int exponent = 0;
    // frexp gives a mantissa in [0.5, 1), and it is exactly 0.5 only for a power of two: 1024 is
    // 0.5 × 2^11, while 1000 is 0.9765625 × 2^10.
    return std::frexp(value, &exponent) == 0.5;
}

}  // namespace

bool SettingRange::contains(double value) const {
    // NaN and infinities are refused. The bounds are inclusive, so 64 and 16384 are both accepted
    // for buffer_size.
    if (!std::isfinite(value) || value < minimum || value > maximum)
        return false;
    return !power_of_two || is_power_of_two(value);
}

std::string SettingRange::describe() const {
    // fmt prints whole doubles without a fraction, so 64.0 and -40.0 appear as "64" and "-40".
    auto range = fmt::format("{} ... {}", minimum, maximum);
    return power_of_two ? "a power of two in " + range : range;
}

const SettingRange* find_setting_range(std::string_view section, std::string_view key) {
    // Only the key is normalised; the section must match in case, so "audio" finds nothing.
    const std::string normalized = IniDocument::normalize_key(key);
    for (const auto& range : kRanges) {
        if (section == range.section && normalized == range.key)
            return &range;
    }
    return nullptr;
}

}  // namespace tarvio
