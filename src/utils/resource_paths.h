// ResourcePaths: where the program finds its own files (message catalogs,
// the manual, the speech worker), seen from the folder of its executable.
//
// Two layouts:
//  - beside the executable (the build tree's bin folder, a copied or
//    portable program folder, Windows and macOS): <dir>/locale,
//    <dir>/docs and <dir>/prism_tts_worker;
//  - installed under a prefix, the executable in <prefix>/bin:
//    <prefix>/share/locale, <prefix>/share/tarvio/docs and
//    <prefix>/lib/tarvio/prism_tts_worker. This layout is recognised by the
//    program's data folder <prefix>/share/tarvio, which every installation
//    creates.
// The installed places come from the build's install rules
// (cmake/TarvioInstallDirs.cmake), so the two cannot drift apart.
//
// Threads: any; a value object that only asks the file system.
#pragma once

#include <filesystem>

namespace tarvio {

class ResourcePaths {
  public:
    enum class Layout { BesideExecutable, Installed };

    /// The speech worker's file name.
#ifdef _WIN32
    static constexpr const char* SPEECH_WORKER_NAME = "prism_tts_worker.exe";
#else
    static constexpr const char* SPEECH_WORKER_NAME = "prism_tts_worker";
#endif

    /// The resources of a program whose executable is in `program_directory`.
    explicit ResourcePaths(std::filesystem::path program_directory);

    /// The resources of the running program (AppPaths::program_directory()).
    static ResourcePaths of_running_program();

    Layout layout() const {
        return layout_;
    }
    const std::filesystem::path& program_directory() const {
        return program_directory_;
    }

    /// The folder that holds <language>/LC_MESSAGES/tarvio.mo.
    std::filesystem::path locale_directory() const;
    /// The folder of the manual, documentation-<language>.html.
    std::filesystem::path documentation_directory() const;
    /// The speech worker program.
    std::filesystem::path speech_worker() const;

  private:
    /// `beside` in the executable's folder, or `installed` (a path relative to
    /// the executable's folder) in the installed layout.
    std::filesystem::path _choose(const char* beside, const char* installed) const;

    std::filesystem::path program_directory_;
    Layout layout_;
};

}  // namespace tarvio
