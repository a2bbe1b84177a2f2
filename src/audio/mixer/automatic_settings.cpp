// AutomaticSettings: one table of the seven settings (their key in section
// Automation, their key in a mixer record, their member), read and written
// by walking it.
#include "audio/mixer/automatic_settings.h"

#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "config/config_manager.h"
#include "config/record_values.h"
#include "utils/record.h"

namespace tarvio {

namespace {

// Only from_settings uses this section name; from_record and add_to_record use each field's
// record_key instead.
constexpr const char* kSection = "Automation";

using Member =
    std::variant<int AutomaticSettings::*, bool AutomaticSettings::*, double AutomaticSettings::*>;

// One row of kFields; the variant's alternative decides which typed reader the lambdas in
// from_settings and from_record call, and what type record.set receives in add_to_record.
struct Field {
    const char* settings_key;
    const char* record_key;
    Member member;
};

// In the order of the mixer record.
const std::array<Field, 7> kFields{{
    {"switch_interval", "auto_switch_interval", &AutomaticSettings::auto_switch_interval},
    {"crossfade_enabled", "crossfade_enabled", &AutomaticSettings::crossfade_enabled},
    {"crossfade_duration", "crossfade_duration", &AutomaticSettings::crossfade_duration},
    {"level_switch_enabled", "level_switch_enabled", &AutomaticSettings::level_switch_enabled},
    {"level_threshold_db", "level_threshold_db", &AutomaticSettings::level_threshold_db},
    {"level_hysteresis_db", "level_hysteresis_db", &AutomaticSettings::level_hysteresis_db},
    {"level_hold_time", "level_hold_time", &AutomaticSettings::level_hold_time},
}};

// Narrows a record's 64-bit whole number to int, throwing rather than wrapping. For example,
// 3000000000 under auto_switch_interval throws "auto_switch_interval is out of range: 3000000000".
int whole_in_range(std::int64_t value, const char* key) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw std::invalid_argument(std::string(key) +
                                    " is out of range: " + std::to_string(value));
    return static_cast<int>(value);
}

// The defaults, each member replaced by read(field, default) in table order.
template <typename Read>
AutomaticSettings read_fields(Read read) {
    // Starts from the defaults, so each fallback handed to read is that member's default, such as
    // 10 for auto_switch_interval.
    AutomaticSettings result;
    // std::visit instantiates the lambda once per member type, so read receives an int, bool or
    // double fallback and returns that same type for the assignment.
    for (const Field& field : kFields)
        std::visit([&](auto member) { result.*member = read(field, result.*member); },
                   field.member);
    return result;
}

}  // namespace

// The int case casts getint's result with static_cast and no range check, unlike from_record,
// which goes through whole_in_range.
AutomaticSettings AutomaticSettings::from_settings(const ConfigManager& settings) {
    return read_fields([&](const Field& field, auto fallback) -> decltype(fallback) {
        using T = decltype(fallback);
        if constexpr (std::is_same_v<T, int>)
            return static_cast<int>(settings.getint(kSection, field.settings_key, fallback));
        else if constexpr (std::is_same_v<T, bool>)
            return settings.getboolean(kSection, field.settings_key, fallback);
        else
            return settings.getfloat(kSection, field.settings_key, fallback);
    });
}

AutomaticSettings AutomaticSettings::from_record(const Record& record) {
    return read_fields([&](const Field& field, auto fallback) -> decltype(fallback) {
        using T = decltype(fallback);
        if constexpr (std::is_same_v<T, int>) {
            // An absent number keeps the default; a present one must fit in int or whole_in_range
            // throws.
            const auto number = record_int(record, field.record_key);
            return number ? whole_in_range(*number, field.record_key) : fallback;
        } else if constexpr (std::is_same_v<T, bool>) {
            return record_switch(record, field.record_key).value_or(fallback);
        } else {
            return record_real(record, field.record_key).value_or(fallback);
        }
    });
}

// Writes in kFields order under record_key, the same keys from_record reads back.
void AutomaticSettings::add_to_record(Record& record) const {
    for (const Field& field : kFields)
        std::visit([&](auto member) { record.set(field.record_key, this->*member); }, field.member);
}

}  // namespace tarvio
