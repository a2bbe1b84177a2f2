// DeadAirAlarm: silence on air and its end.
#include "gui/presenter/dead_air_alarm.h"

#include "utils/i18n.h"

namespace tarvio {

// Clearing both makes counting restart at the next quiet poll, and an alarm in force ends without
// audio_back, which update returns only while alarmed_ is set.
void DeadAirAlarm::configure(int seconds, int level_db) {
    seconds_ = seconds < 0 ? 0 : seconds;
    level_db_ = level_db;
    quiet_since_.reset();
    alarmed_ = false;
}

std::optional<DeadAirAlarm::Event> DeadAirAlarm::update(double now, bool on_air_expected,
                                                        double level_db) {
    if (seconds_ <= 0 || !on_air_expected) {
        // Nothing should be heard: neither silence nor its end is news.
        quiet_since_.reset();
        alarmed_ = false;
        return std::nullopt;
    }
    if (level_db >= level_db_) {
        quiet_since_.reset();
        if (!alarmed_)
            return std::nullopt;
        alarmed_ = false;
        return Event::audio_back;
    }
    if (!quiet_since_)
        quiet_since_ = now;
    // Fires once per quiet stretch: with seconds 8 and the first quiet poll at now 100.0, the
    // first poll at 108.0 or later returns silence_on_air, and later polls return nothing until
    // sound returns.
    if (!alarmed_ && now - *quiet_since_ >= seconds_) {
        alarmed_ = true;
        return Event::silence_on_air;
    }
    return std::nullopt;
}

std::string DeadAirAlarm::text(Event event) {
    return event == Event::silence_on_air ? _("Silence on air") : _("Audio back");
}

}  // namespace tarvio
