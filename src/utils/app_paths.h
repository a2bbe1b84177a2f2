// AppPaths: where the program lives and where its settings and log go.
// Portable mode: a config.ini beside the executable keeps settings and log
// there; otherwise the per-platform user folder is used.
//
// Threads: any. The program-directory override is for tests and is set
// before any other use.
#pragma once

#include <filesystem>

namespace tarvio {

class AppPaths {
  public:
    /// The directory that holds the running executable.
    static std::filesystem::path program_directory();

    /// True when config.ini exists in the program directory.
    static bool is_portable();

    /// The folder of config.ini and tarvio.log (not created here):
    /// the program directory in portable mode, else the platform's user
    /// folder (Windows: %APPDATA%/TarvioAudioPlayer, macOS:
    /// ~/Library/Application Support/TarvioAudioPlayer, others:
    /// ~/.config/tarvio-audio-player).
    static std::filesystem::path settings_directory();

    /// Makes program_directory() answer the given folder (tests only);
    /// an empty path restores the real one.
    static void override_program_directory(const std::filesystem::path& dir);
};

}  // namespace tarvio
