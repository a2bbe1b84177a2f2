#include "app/early_audio_warm_up.h"

#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include "audio/engine/port_audio_warm_up.h"
#include "config/ini_document.h"
#include "utils/app_paths.h"

namespace tarvio {

std::optional<std::string> EarlyAudioWarmUp::configured_device(std::string_view settings_text) {
    try {
        return IniDocument::parse(settings_text).get("Audio", "output_device").value_or("default");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void EarlyAudioWarmUp::start_for_configured_device() {
    std::optional<std::string> device;
    try {
        const auto path = AppPaths::settings_directory() / "config.ini";
        std::error_code ec;
        if (!std::filesystem::exists(path, ec) && !ec) {
            device = "default";
        } else {
            std::ifstream file(path, std::ios::binary);
            std::ostringstream text;
            text << file.rdbuf();
            if (file)
                device = configured_device(text.str());
        }
    } catch (const std::exception&) {
        return;
    }
    if (device && *device != "null")
        PortAudioWarmUp::start();
}

}  // namespace tarvio
