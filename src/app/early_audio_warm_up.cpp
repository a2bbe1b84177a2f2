#include "app/early_audio_warm_up.h"

#include <exception>

#include "audio/engine/port_audio_warm_up.h"
#include "config/ini_document.h"
#include "config/settings_file_reader.h"
#include "utils/app_paths.h"

namespace tarvio {

std::optional<std::string> EarlyAudioWarmUp::configured_device(std::string_view settings_text) {
    try {
        return IniDocument::parse(settings_text).get("Audio", "output_device").value_or("default");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> EarlyAudioWarmUp::configured_device_in(
    const std::filesystem::path& settings_file) {
    try {
        // Only through the settings store's reader: a pipe or a device in
        // place of the file must not hold up the start.
        const auto text = SettingsFileReader::read_if_exists(settings_file);
        return text ? configured_device(*text) : std::optional<std::string>("default");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void EarlyAudioWarmUp::start_for_configured_device() {
    const auto device = configured_device_in(AppPaths::settings_directory() / "config.ini");
    if (device && *device != "null")
        PortAudioWarmUp::start();
}

}  // namespace tarvio
