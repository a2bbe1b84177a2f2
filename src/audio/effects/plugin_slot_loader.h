// PluginSlotLoader: everything an effect chain does to turn a path the user
// chose into a ready plug-in slot, before the slot joins the chain: path
// checks, the module file inside a bundle, loading through the VST3 host,
// the display name and the refusal of instruments. Slow (it runs the
// plug-in's start-up code) and takes no lock of the chain, so audio keeps
// running meanwhile.
//
// Threads: the user-interface thread; never the render thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "audio/effects/vst_slot.h"
#include "audio/plugins/plugin_platform.h"

namespace tarvio {

class PluginSlotLoader {
  public:
    /// The loaded slot (enabled), or the error text to show.
    using Result = std::variant<VstSlot, std::string>;

    explicit PluginSlotLoader(int sample_rate, PluginPlatform platform = PluginPlatform::current());

    /// Loads `path` (a file or bundle; `plugin_name` picks one plug-in of
    /// the file). Failures of the load itself are logged as
    /// "Failed to load VST plugin {path}: {e}".
    Result load(const std::string& path, const std::optional<std::string>& plugin_name) const;

    /// Names of the plug-ins in a VST3 file or bundle; empty when it is not
    /// one, does not exist or cannot be read (logged at debug level).
    static std::vector<std::string> plugin_names(const std::string& path);

  private:
    const int sample_rate_;
    const PluginPlatform platform_;
};

}  // namespace tarvio
