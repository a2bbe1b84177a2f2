// EffectPlugin: a loaded plug-in instance as the effect chain sees it: a
// processing stage with a name, an instrument flag and named parameters.
// The plug-in host implements it.
//
// Threads: process() runs on the render thread, without any lock of the
// chain, and must never let an exception out if the plug-in can be kept
// from it; fault() may be read from any thread; the other members are called on the user-interface
// thread, so a host's parameter writes must reach its processing without blocking it (as plug-in
// formats provide).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/effects/audio_processor.h"
#include "audio/plugins/parameter_descriptor.h"
#include "utils/record.h"

namespace tarvio {

class EffectPlugin : public AudioProcessor {
  public:
    /// The plug-in's own name (may be empty).
    virtual std::string name() const = 0;
    /// Whether the plug-in says it is an instrument.
    virtual bool is_instrument() const = 0;
    /// Parameter names in the plug-in's order; throws when they cannot be listed.
    virtual std::vector<std::string> parameter_names() const = 0;
    /// Current value of one parameter; throws when it cannot be read.
    virtual Value get_parameter(const std::string& name) const = 0;
    /// Sets one parameter; throws when the plug-in refuses the name or value.
    virtual void set_parameter(const std::string& name, const Value& value) = 0;
    /// Every parameter with its descriptor, in the plug-in's order; throws
    /// when they cannot be listed. The default describes each parameter by
    /// its name and current value only.
    virtual std::vector<std::pair<std::string, ParameterDescriptor>> parameter_descriptors() const;

    /// Why the render thread stopped running the plug-in (it passes audio
    /// through untouched since), or nothing while it runs normally.
    virtual std::optional<std::string> fault() const { return std::nullopt; }
    /// Lets a plug-in that was stopped for a fault run again.
    virtual void clear_fault() {}
};

}  // namespace tarvio
