// EffectChain: the plug-in slot operations and the path rules of plug-ins.
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <variant>

#include "audio/effects/effect_chain.h"
#include "audio/effects/plugin_slot_loader.h"
#include "audio/plugins/plugin_paths.h"
#include "audio/plugins/plugin_platform.h"
#include "audio/plugins/vst3_bundle_search.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

// Each source file has its own static logger of the same name; this one is first made on the
// user-interface thread, as only slot operations here use it.
Logger& effects_log() {
    static Logger logger = get_logger("effects");
    return logger;
}

// Formats a value for log lines only: booleans as true/false, integers in decimal, doubles through
// the stream's default format (six significant digits, so 0.1234567 prints as 0.123457), text as
// is; any other kind gives empty text.
std::string text_of(const Value& value) {
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        std::ostringstream out;
        out << *d;
        return out.str();
    }
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    return "";
}

}  // namespace

// Two steps so the slow load holds no lock; the load's result is either the error text to show or
// a ready VstSlot.
std::optional<std::string> EffectChain::add_vst(const std::string& path,
                                                const std::optional<std::string>& plugin_name) {
    PluginSlotLoader::Result loaded = load_vst_(path, plugin_name);
    if (auto* error = std::get_if<std::string>(&loaded))
        return *error;
    return add_vst_slot_(std::move(std::get<VstSlot>(loaded)));
}

PluginSlotLoader::Result EffectChain::load_vst_(
    const std::string& path, const std::optional<std::string>& plugin_name) const {
    // effects_available() always returns true, so the load always runs.
    if (!effects_available())
        return std::string("The audio effects library is not available.");
    // Slow: runs outside the lock while the render thread keeps the
    // current board.
    return PluginSlotLoader(sample_rate).load(path, plugin_name);
}

// The slot is copied into the list, not moved, because its path is still needed for the log. If
// the new board cannot be allocated, the slot is taken out again and the board rebuilt without it,
// so the chain keeps its previous switches and slots.
std::optional<std::string> EffectChain::add_vst_slot_(VstSlot slot) {
    std::lock_guard lock(_lock);
    vst_slots_.push_back(slot);
    if (!rebuild_board_locked_()) {
        vst_slots_.pop_back();
        rebuild_board_locked_();
        const std::string error = "Could not prepare the effects: out of memory";
        effects_log()->error("Failed to load VST plugin {}: {}", slot.path, error);
        return error;
    }
    return std::nullopt;
}

void EffectChain::remove_vst(std::size_t index) {
    // Declared before the lock_guard, so it is destroyed after the lock is released: if this held
    // the last reference, the plug-in is destroyed outside _lock. A retired board still running
    // keeps its own reference.
    std::shared_ptr<EffectPlugin> removed;  // released after the lock, if no board holds it
    std::lock_guard lock(_lock);
    if (index >= vst_slots_.size())
        return;
    removed = vst_slots_[index].plugin;
    vst_slots_.erase(vst_slots_.begin() + static_cast<std::ptrdiff_t>(index));
    rebuild_board_locked_();
}

void EffectChain::move_vst(std::size_t index, int direction) {
    std::lock_guard lock(_lock);
    if (index >= vst_slots_.size() || (direction != -1 && direction != 1))
        return;
    // A move past either end (index 0 with -1, the last index with +1) changes nothing and builds
    // no board.
    if ((direction < 0 && index == 0) || (direction > 0 && index + 1 >= vst_slots_.size()))
        return;
    std::swap(vst_slots_[index], vst_slots_[direction < 0 ? index - 1 : index + 1]);
    rebuild_board_locked_();
}

void EffectChain::enable_vst(std::size_t index, bool on) {
    std::lock_guard lock(_lock);
    if (index >= vst_slots_.size())
        return;
    VstSlot& slot = vst_slots_[index];
    // The fault is cleared only when switching on, so a stopped plug-in gets another chance;
    // switching off keeps its fault.
    if (on && slot.plugin)
        slot.plugin->clear_fault();
    slot.enabled = on;
    rebuild_board_locked_();
}

// Builds no board; the lock keeps the slot from being removed while its plug-in handles the value.
void EffectChain::set_vst_param(std::size_t index, const std::string& param_name,
                                const Value& value) {
    std::lock_guard lock(_lock);
    if (index >= vst_slots_.size() || !vst_slots_[index].plugin)
        return;
    try {
        vst_slots_[index].plugin->set_parameter(param_name, value);
    } catch (const std::exception& e) {
        effects_log()->warn("VST param error [{}].{}={}: {}", index, param_name, text_of(value),
                            e.what());
    } catch (...) {
        effects_log()->warn("VST param error [{}].{}={}: {}", index, param_name, text_of(value),
                            "unknown error");
    }
}

std::vector<std::pair<std::string, ParameterDescriptor>> EffectChain::get_vst_parameters(
    std::size_t index) const {
    std::lock_guard lock(_lock);
    if (index >= vst_slots_.size() || !vst_slots_[index].plugin)
        return {};
    try {
        return vst_slots_[index].plugin->parameter_descriptors();
    } catch (const std::exception& e) {
        effects_log()->warn("Could not read VST parameters [{}]: {}", index, e.what());
    } catch (...) {
        effects_log()->warn("Could not read VST parameters [{}]: {}", index, "unknown error");
    }
    return {};
}

// Only enabled slots are polled. Each faulted slot is switched off, and one rebuild after the loop
// drops all of them together; with no faults no board is built.
std::vector<std::string> EffectChain::collect_plugin_faults() {
    std::vector<std::string> texts;
    std::lock_guard lock(_lock);
    for (VstSlot& slot : vst_slots_) {
        if (!slot.enabled || !slot.plugin)
            continue;
        const std::optional<std::string> fault = slot.plugin->fault();
        if (!fault)
            continue;
        slot.enabled = false;
        effects_log()->warn("VST plugin {} switched off: {}", slot.name, *fault);
        texts.push_back("The plug-in " + slot.name + " was switched off because " + *fault + ".");
    }
    if (!texts.empty())
        rebuild_board_locked_();
    return texts;
}

std::string EffectChain::_normalize_plugin_path(const std::string& path) {
    return PluginPaths::normalize(path);
}

// A plug-in whose name() throws counts as having no name, so the display name falls back to the
// path.
std::string EffectChain::_plugin_display_name(const std::string& path, const EffectPlugin* plugin,
                                              const std::optional<std::string>& plugin_name) {
    std::string own;
    if (plugin != nullptr) {
        try {
            own = plugin->name();
        } catch (const std::exception&) {
        }
    }
    return PluginPaths::display_name(path, own, plugin_name.value_or(""));
}

// The three bundle helpers pass the running platform to Vst3BundleSearch.
std::vector<std::string> EffectChain::_vst3_arch_dir_preferences() {
    return Vst3BundleSearch::arch_dir_preferences(PluginPlatform::current());
}

std::vector<std::string> EffectChain::_find_vst3_bundle_binaries(const std::string& bundle_path) {
    return Vst3BundleSearch::find_binaries(bundle_path, PluginPlatform::current());
}

std::string EffectChain::_resolve_plugin_load_path(const std::string& path) {
    return Vst3BundleSearch::resolve_load_path(path, PluginPlatform::current());
}

// A plug-in whose is_instrument() throws a std::exception is treated as an effect.
bool EffectChain::_plugin_is_instrument(const EffectPlugin* plugin) {
    if (plugin == nullptr)
        return false;
    try {
        return plugin->is_instrument();
    } catch (const std::exception& e) {
        effects_log()->debug("Could not tell whether a plug-in is an instrument: {}", e.what());
    }
    return false;
}

bool EffectChain::is_supported_plugin_path(const std::string& path) {
    return PluginPaths::is_supported(path);
}

// Returns an empty list when effects are unavailable, without looking at the path.
std::vector<std::string> EffectChain::get_plugin_names(const std::string& path) {
    if (!effects_available())
        return {};
    return PluginSlotLoader::plugin_names(path);
}

}  // namespace tarvio
