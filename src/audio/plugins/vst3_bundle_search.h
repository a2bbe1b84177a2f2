// Vst3BundleSearch: finds the module files inside a VST3 bundle directory
// (Name.vst3/Contents/<architecture>/...) for a given platform: the
// architecture directories to try first, then every other directory of
// Contents, each searched directly and then as a whole tree. Pure path
// logic: nothing is loaded, and any platform can be checked on any machine.
//
// Threads: any thread; no shared state.
#pragma once

#include <string>
#include <vector>

#include "audio/plugins/plugin_platform.h"

namespace tarvio {

class Vst3BundleSearch {
  public:
    /// The directories under "Contents" searched first, in order.
    static std::vector<std::string> arch_dir_preferences(const PluginPlatform& platform);

    /// The module files (names ending in ".vst3", any case) inside a bundle,
    /// best first; empty when the bundle has no "Contents" directory or no
    /// such file. Unreadable directories are skipped (debug log line).
    static std::vector<std::string> find_binaries(const std::string& bundle_path,
                                                  const PluginPlatform& platform);

    /// The first module file of a bundle directory when there is one, else
    /// `path` itself (on Linux and macOS the host loads the bundle).
    static std::string resolve_load_path(const std::string& path, const PluginPlatform& platform);
};

}  // namespace tarvio
