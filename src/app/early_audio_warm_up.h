// EarlyAudioWarmUp: the first thing the program does once its command line
// is read: unless the settings name no output device ("null"), PortAudio
// starts reading the system's sound devices on a helper thread while the
// toolkit and the window start (PortAudioWarmUp). The settings file is only
// read here, never created or changed, and only through the settings
// store's own reader (SettingsFileReader: a regular file within its size
// limit): a missing file means the default device; an unreadable one (a
// pipe, a device, one too large) starts nothing (the settings store reports
// it later, as it always has).
//
// Threads: the main thread, before the toolkit starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvio {

class EarlyAudioWarmUp {
  public:
    /// Starts the warm-up when the configured output device is a real one.
    static void start_for_configured_device();

    /// The output device a settings text names ("default" without one);
    /// empty when the text cannot be read as settings.
    static std::optional<std::string> configured_device(std::string_view settings_text);
    /// The output device the settings file names ("default" when there is
    /// no file); empty when it cannot be read as settings.
    static std::optional<std::string> configured_device_in(
        const std::filesystem::path& settings_file);
};

}  // namespace tarvio
