// Vst3PluginLoader: the host's front door: loads a VST3 module file or
// bundle (or refuses an Audio Unit component off macOS), picks one plug-in
// class by name or the first audio plug-in of the file, and makes a ready
// Vst3Plugin of it; lists the plug-in names of a file.
//
// Threads: the user-interface thread (or any thread that is not the render
// thread): loading runs the plug-in's own start-up code and may take long.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/plugins/vst3_plugin.h"

namespace tarvio {

class Vst3PluginLoader {
  public:
    /// Loads `load_path` and makes an instance of the plug-in named
    /// `plugin_name` (the first audio plug-in of the file when absent), set
    /// up for `sample_rate` and blocks of up to `max_block` frames. Throws
    /// std::runtime_error with a readable text.
    static std::unique_ptr<Vst3Plugin> load(const std::string& load_path,
                                            const std::optional<std::string>& plugin_name,
                                            double sample_rate, std::size_t max_block);

    /// The audio plug-in names in a file or bundle, in the factory's
    /// order. Throws std::runtime_error when the module cannot be loaded.
    static std::vector<std::string> plugin_names(const std::string& path);
};

}  // namespace tarvio
