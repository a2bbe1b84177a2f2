// PresenterAlertSettings: section Presenter of config.ini.
#include "gui/presenter/presenter_alert_settings.h"

#include "config/config_manager.h"

namespace tarvio {

// Each key falls back to its default when absent; getint's result is cast to int, and range checks
// are left to the settings store.
PresenterAlertSettings PresenterAlertSettings::load(const ConfigManager& config) {
    PresenterAlertSettings settings;
    settings.track_end_warning_seconds = static_cast<int>(
        config.getint(SECTION, "track_end_warning_seconds", DEFAULT_TRACK_END_WARNING_SECONDS));
    settings.dead_air_seconds =
        static_cast<int>(config.getint(SECTION, "dead_air_seconds", DEFAULT_DEAD_AIR_SECONDS));
    settings.dead_air_level_db =
        static_cast<int>(config.getint(SECTION, "dead_air_level_db", DEFAULT_DEAD_AIR_LEVEL_DB));
    return settings;
}

// Uses the same key names as load, so a key renamed in one place must be renamed in the other.
void PresenterAlertSettings::store(ConfigManager& config) const {
    config.set(SECTION, "track_end_warning_seconds", track_end_warning_seconds);
    config.set(SECTION, "dead_air_seconds", dead_air_seconds);
    config.set(SECTION, "dead_air_level_db", dead_air_level_db);
}

}  // namespace tarvio
