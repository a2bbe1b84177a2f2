/*
 * Default descriptors: each name from parameter_names() gets its current value, itself as display
 * name and a boolean mark when that value holds a bool; throws from either call propagate.
 */
#include "audio/effects/effect_plugin.h"

namespace tarvio {

std::vector<std::pair<std::string, ParameterDescriptor>> EffectPlugin::parameter_descriptors()
    const {
    std::vector<std::pair<std::string, ParameterDescriptor>> descriptors;
    for (const std::string& name : parameter_names()) {
        ParameterDescriptor d;
        d.value = get_parameter(name);
        d.display_name = name;
        d.is_boolean = std::holds_alternative<bool>(d.value);
        descriptors.emplace_back(name, std::move(d));
    }
    return descriptors;
}

}  // namespace tarvio
