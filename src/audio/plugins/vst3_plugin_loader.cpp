/*
 * Opens a VST3 module file, takes the audio plug-in classes it lists, picks one by exact name or
 * the first one, and hands the shared module and that class to Vst3Plugin::create. plugin_names
 * opens the file the same way but only reads out the class names.
 */
#include "audio/plugins/vst3_plugin_loader.h"

#include <stdexcept>

#include "audio/plugins/vst3_module.h"

namespace tarvio {

std::unique_ptr<Vst3Plugin> Vst3PluginLoader::load(const std::string& load_path,
                                                   const std::optional<std::string>& plugin_name,
                                                   double sample_rate, std::size_t max_block) {
    std::shared_ptr<Vst3Module> module = Vst3Module::open(load_path);
    const std::vector<Vst3ClassInfo> candidates = module->audio_modules();
    if (candidates.empty())
        throw std::runtime_error("The file holds no audio plug-in: " + load_path);
    // With no name asked for, the first class is used; the pointer refers into `candidates`, which
    // lives until create() has returned.
    const Vst3ClassInfo* chosen = &candidates.front();
    if (plugin_name) {
        chosen = nullptr;
        std::string available;
        for (const auto& info : candidates) {
            // The loop does not stop at a match, so with duplicate names the last one wins, and
            // `available` gathers every name for the error text.
            if (info.name == *plugin_name)
                chosen = &info;
            available += (available.empty() ? "" : ", ") + info.name;
        }
        if (chosen == nullptr)
            throw std::runtime_error("No plug-in named \"" + *plugin_name + "\" in " + load_path +
                                     " (it holds: " + available + ")");
    }
    return Vst3Plugin::create(std::move(module), *chosen, sample_rate, max_block);
}

std::vector<std::string> Vst3PluginLoader::plugin_names(const std::string& path) {
    std::vector<std::string> names;
    // Each call opens the module anew; the module is released again at the end of this statement.
    for (const auto& info : Vst3Module::open(path)->audio_modules())
        names.push_back(info.name);
    return names;
}

}  // namespace tarvio
