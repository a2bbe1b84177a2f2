// VstSlot: one plug-in entry of an effect chain, after the built-in effects.
//
// For a VST3 slot, `plugin` is a HostedPlugin: the effects dialog reaches
// the plug-in's controller and editor view through
// dynamic_cast<HostedPlugin*>(slot.plugin.get())->plugin() (edit_controller(),
// create_view(), on_parameter_edit; see Vst3Plugin), and its parameters
// through EffectChain::get_vst_parameters and set_vst_param.
//
// Threads: owned by its chain and changed only under the chain's lock on
// the user-interface thread; the chain's boards share the instance, so it
// lives on while a board may still run it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/effects/effect_plugin.h"

namespace tarvio {

struct VstSlot {
    std::string path;                        ///< normalised absolute path as chosen
    std::string load_path;                   ///< what the host loaded
    std::optional<std::string> plugin_name;  ///< plug-in asked for inside the file
    std::shared_ptr<EffectPlugin> plugin;    ///< loaded instance (may be empty)
    bool enabled = true;                     ///< left out of processing when false
    std::string name;                        ///< display name
};

}  // namespace tarvio
