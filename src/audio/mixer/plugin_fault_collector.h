// PluginFaultCollector: gathers, from every deck's effect chain and the
// master chain, the plug-ins that the render thread stopped for a fault
// (see HostedPlugin): each such slot is switched off and comes back as one
// text naming where it was, for the window to show and speak. The window
// calls collect() from a timer it already runs.
//
// Threads: user-interface thread.
#pragma once

#include <string>
#include <vector>

namespace tarvio {

class Mixer;

class PluginFaultCollector {
  public:
    explicit PluginFaultCollector(Mixer& mixer) : mixer_(mixer) {}

    /// "Deck 3: The plug-in X was switched off because ..." or
    /// "Master: ..." for every slot stopped since the last call.
    std::vector<std::string> collect();

  private:
    Mixer& mixer_;
};

}  // namespace tarvio
