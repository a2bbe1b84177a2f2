/*
 * Runs one VST3 instance as a chain stage on the render thread and takes it off the audio when its
 * PluginFaultWatch, or an exception, trips. The fault code in fault_ is the state shared between
 * threads: the render thread sets it in trip_, any thread reads it through fault(), and
 * clear_fault on the user-interface thread asks for a watch reset and then clears it. Parameter
 * calls pass straight to the hosted instance.
 */
#include "audio/effects/hosted_plugin.h"

#include <chrono>

#include "audio/realtime/realtime_log.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

Logger& effects_log() {
    static Logger logger = get_logger("effects");
    return logger;
}

using Fault = PluginFaultWatch::Fault;

}  // namespace

HostedPlugin::HostedPlugin(std::unique_ptr<Vst3Plugin> plugin, int sample_rate)
    : plugin_(std::move(plugin)), sample_rate_(sample_rate > 0 ? sample_rate : 44100) {
    effects_log();  // made here, never first on the render thread
    RealtimeLog::instance();
}

void HostedPlugin::process(float* left, float* right, std::size_t frames) {
    if (fault_.load(std::memory_order_acquire) != 0)
        return;  // bypassed: the block passes untouched
    // Read after the fault: a cleared fault always comes with its reset.
    if (reset_requested_.exchange(false, std::memory_order_acquire))
        watch_.reset();
    const auto start = std::chrono::steady_clock::now();
    Vst3Plugin::Outcome outcome;
    try {
        outcome = plugin_->process(left, right, frames);
    } catch (...) {
        trip_(Fault::exception);
        return;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto block = outcome == Vst3Plugin::Outcome::ok ? PluginFaultWatch::Block::ok
                       : outcome == Vst3Plugin::Outcome::error
                           ? PluginFaultWatch::Block::error
                           : PluginFaultWatch::Block::non_finite;
    // Block duration: 512 frames at 48000 Hz is about 0.0107 s, so the watch counts the block slow
    // once processing takes over four times that.
    const Fault fault = watch_.record(block, elapsed, static_cast<double>(frames) / sample_rate_);
    if (fault != Fault::none)
        trip_(fault);
}

void HostedPlugin::trip_(Fault fault) noexcept {
    fault_.store(static_cast<int>(fault), std::memory_order_release);
    RealtimeLog::instance().error(effects_log().get(), "VST plugin {} bypassed: {}",
                                  plugin_->name(), PluginFaultWatch::describe(fault));
}

std::optional<std::string> HostedPlugin::fault() const {
    const int fault = fault_.load(std::memory_order_acquire);
    if (fault == 0)
        return std::nullopt;
    return std::string(PluginFaultWatch::describe(static_cast<Fault>(fault)));
}

void HostedPlugin::clear_fault() {
    // The request must be stored before fault_ is cleared; the other order could let a block run
    // with the old counts and trip again at once.
    reset_requested_.store(true, std::memory_order_release);
    fault_.store(0, std::memory_order_release);
}

std::vector<std::string> HostedPlugin::parameter_names() const {
    return plugin_->parameter_names();
}

Value HostedPlugin::get_parameter(const std::string& name) const {
    return plugin_->get_parameter(name);
}

void HostedPlugin::set_parameter(const std::string& name, const Value& value) {
    plugin_->set_parameter(name, value);
}

std::vector<std::pair<std::string, ParameterDescriptor>> HostedPlugin::parameter_descriptors()
    const {
    std::vector<std::pair<std::string, ParameterDescriptor>> descriptors;
    // Uses the host's own descriptor for each name instead of the EffectPlugin default.
    for (const std::string& name : plugin_->parameter_names())
        descriptors.emplace_back(name, plugin_->descriptor(name));
    return descriptors;
}

}  // namespace tarvio
