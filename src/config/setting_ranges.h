// SettingRanges: the values each numeric setting of config.ini may take.
// A value that reads as a number but lies outside its range (a buffer of a
// billion frames, a port above 65535, a recent-files list of 10^18 entries)
// would stop or hang the program; the settings store answers the caller's
// fallback for it instead, with one warning, and leaves the file as written.
//
// Threads: a constant table; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tarvio {

struct SettingRange {
    const char* section;
    const char* key;  // lower case, as the settings store keeps keys
    double minimum;
    double maximum;
    /// Only powers of two within minimum ... maximum (buffer sizes).
    bool power_of_two = false;

    bool contains(double value) const;
    /// "64 ... 16384" or "a power of two in 64 ... 16384".
    std::string describe() const;
};

/// The range of a setting (key in any case), or null when it has none.
const SettingRange* find_setting_range(std::string_view section, std::string_view key);

}  // namespace tarvio
