// AutomaticSettings: the settings of mode "automatic" (timed switching,
// crossfades, the level rule) as one value, with their defaults. It is read
// whole from section Automation of the settings and from a project's mixer
// record, and written whole into that record; the AutomaticSwitcher owns the
// copy in force and publishes it to the threads that read it.
//
// Threads: a plain value; every thread works on a copy of its own.
#pragma once

namespace tarvio {

class ConfigManager;
class Record;

struct AutomaticSettings {
    int auto_switch_interval = 10;  // seconds between timed switches
    bool crossfade_enabled = true;
    double crossfade_duration = 2.0;  // seconds
    bool level_switch_enabled = false;
    double level_threshold_db = -30.0;  // the active deck is silent below it
    double level_hysteresis_db = 3.0;   // a candidate is louder than threshold + this
    double level_hold_time = 3.0;       // seconds without a level switch after one

    bool operator==(const AutomaticSettings&) const = default;

    /// Section Automation of the settings (its key `switch_interval` gives
    /// auto_switch_interval); a missing or unreadable key keeps its default.
    static AutomaticSettings from_settings(const ConfigManager& settings);
    /// The seven keys of a mixer record; a missing key keeps its default. A
    /// value that is not the required number throws std::invalid_argument
    /// naming the key.
    static AutomaticSettings from_record(const Record& record);
    /// Appends the seven keys to a mixer record, in the record's order.
    void add_to_record(Record& record) const;
};

}  // namespace tarvio
