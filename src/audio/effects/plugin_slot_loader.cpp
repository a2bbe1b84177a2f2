/*
 * Turns a chosen path into a loaded, enabled VstSlot or into error text, checking the path before
 * loading through Vst3PluginLoader and refusing instruments. load uses the platform given at
 * construction to find the module inside a bundle, while the static plugin_names always uses the
 * current platform. Neither lets an exception out: failures become text or an empty list.
 */
#include "audio/effects/plugin_slot_loader.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "audio/effects/effect_board.h"
#include "audio/effects/hosted_plugin.h"
#include "audio/plugins/plugin_paths.h"
#include "audio/plugins/vst3_bundle_search.h"
#include "audio/plugins/vst3_plugin_loader.h"
#include "utils/logger.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;

Logger& effects_log() {
    static Logger logger = get_logger("effects");
    return logger;
}

}  // namespace

PluginSlotLoader::PluginSlotLoader(int sample_rate, PluginPlatform platform)
    : sample_rate_(sample_rate), platform_(std::move(platform)) {}

PluginSlotLoader::Result PluginSlotLoader::load(
    const std::string& raw_path, const std::optional<std::string>& plugin_name) const {
    const std::string path = PluginPaths::normalize(raw_path);
    std::error_code ec;
    // The error_code overload of exists does not throw, so a path that cannot be checked reads as
    // not found.
    if (!fs::exists(path, ec))
        return "Plugin path not found: " + path;
    if (!PluginPaths::is_supported(path))
        return std::string("Unsupported plugin path. Choose a .vst3/.component file or bundle.");
    const std::string load_path = Vst3BundleSearch::resolve_load_path(path, platform_);
    // On Windows, a .vst3 directory whose resolved load path is still the bundle itself has no
    // module to load.
    if (platform_.os == PluginPlatform::Os::windows && load_path == path &&
        fs::is_directory(path, ec) && PluginPaths::extension_of(path) == ".vst3")
        return "No loadable plugin binary found in bundle: " + path;

    try {
        auto instance =
            Vst3PluginLoader::load(load_path, plugin_name, sample_rate_, EffectBoard::kMaxChunk);
        const std::string name =
            PluginPaths::display_name(path, instance->name(), plugin_name.value_or(""));
        // An instrument is refused after loading; the instance is released when this function
        // returns.
        if (instance->is_instrument())
            return "Instrument plugins are not supported in effect chains: " + name;
        VstSlot slot;
        slot.path = path;
        slot.load_path = load_path;
        slot.plugin_name = plugin_name;
        // The chain receives the HostedPlugin wrapper, so every loaded slot runs under a fault
        // watch at this sample rate.
        slot.plugin = std::make_shared<HostedPlugin>(std::move(instance), sample_rate_);
        slot.enabled = true;
        slot.name = name;
        return slot;
    } catch (const std::exception& e) {
        effects_log()->error("Failed to load VST plugin {}: {}", path, e.what());
        return std::string(e.what());
    } catch (...) {
        effects_log()->error("Failed to load VST plugin {}: {}", path, "unknown error");
        return std::string("The plug-in failed with an unknown error");
    }
}

std::vector<std::string> PluginSlotLoader::plugin_names(const std::string& raw_path) {
    const std::string path = PluginPaths::normalize(raw_path);
    std::error_code ec;
    // Only existing .vst3 paths are listed; anything else gives an empty list.
    if (PluginPaths::extension_of(path) != ".vst3" || !fs::exists(path, ec))
        return {};
    try {
        return Vst3PluginLoader::plugin_names(
            Vst3BundleSearch::resolve_load_path(path, PluginPlatform::current()));
    } catch (const std::exception& e) {
        effects_log()->debug("Could not list the plug-ins of {}: {}", path, e.what());
    } catch (...) {
        effects_log()->debug("Could not list the plug-ins of {}: unknown error", path);
    }
    return {};
}

}  // namespace tarvio
