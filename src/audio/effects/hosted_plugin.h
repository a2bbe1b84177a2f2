// HostedPlugin: a loaded VST3 plug-in as a stage of an effect chain's
// board. It runs the plug-in under a PluginFaultWatch: a plug-in that keeps
// failing, gives samples that are not numbers, is far too slow or throws is
// bypassed (audio passes through untouched) from that block on, with one
// log line; the chain then switches its slot off and tells the window
// (EffectChain::collect_plugin_faults). What the host cannot prevent: a
// plug-in that crashes the process, corrupts memory or never returns.
//
// Threads: process() on the render thread; fault() from any thread; the
// parameter members and plugin() on the user-interface thread.
#pragma once

#include <atomic>
#include <memory>

#include "audio/effects/effect_plugin.h"
#include "audio/effects/plugin_fault_watch.h"
#include "audio/plugins/vst3_plugin.h"

namespace tarvio {

class HostedPlugin : public EffectPlugin {
  public:
    HostedPlugin(std::unique_ptr<Vst3Plugin> plugin, int sample_rate);

    void process(float* left, float* right, std::size_t frames) override;
    std::string name() const override { return plugin_->name(); }
    bool is_instrument() const override { return plugin_->is_instrument(); }
    std::vector<std::string> parameter_names() const override;
    Value get_parameter(const std::string& name) const override;
    void set_parameter(const std::string& name, const Value& value) override;
    std::vector<std::pair<std::string, ParameterDescriptor>> parameter_descriptors() const override;
    std::optional<std::string> fault() const override;
    void clear_fault() override;

    /// The host's instance: its controller and editor view for the effects
    /// dialog (see Vst3Plugin). User-interface thread.
    Vst3Plugin& plugin() { return *plugin_; }

  private:
    void trip_(PluginFaultWatch::Fault fault) noexcept;

    const std::unique_ptr<Vst3Plugin> plugin_;
    const double sample_rate_;
    PluginFaultWatch watch_;                    // render thread
    std::atomic<bool> reset_requested_{false};  // user-interface thread asks, render thread resets
    std::atomic<int> fault_{0};                 // a PluginFaultWatch::Fault
};

}  // namespace tarvio
