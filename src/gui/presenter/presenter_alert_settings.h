// PresenterAlertSettings: the alarm settings of section Presenter in
// config.ini: the track-end warning and the dead-air alarm. A value of 0
// seconds switches an alarm off. Values outside their ranges are answered
// with the defaults by the settings store (setting_ranges).
//
// Threads: a plain value; load() and store() on the user-interface thread.
#pragma once

namespace tarvio {

class ConfigManager;

struct PresenterAlertSettings {
    static constexpr const char* SECTION = "Presenter";
    static constexpr int DEFAULT_TRACK_END_WARNING_SECONDS = 10;
    static constexpr int DEFAULT_DEAD_AIR_SECONDS = 8;
    static constexpr int DEFAULT_DEAD_AIR_LEVEL_DB = -50;

    /// Seconds before the end of a file at which the warning is spoken; 0: off.
    int track_end_warning_seconds = DEFAULT_TRACK_END_WARNING_SECONDS;
    /// Seconds the master may stay below the level before the alarm; 0: off.
    int dead_air_seconds = DEFAULT_DEAD_AIR_SECONDS;
    /// The master level (dBFS) below which the output counts as silent.
    int dead_air_level_db = DEFAULT_DEAD_AIR_LEVEL_DB;

    static PresenterAlertSettings load(const ConfigManager& config);
    /// Writes the three keys; the caller saves the file.
    void store(ConfigManager& config) const;

    bool operator==(const PresenterAlertSettings&) const = default;
};

}  // namespace tarvio
