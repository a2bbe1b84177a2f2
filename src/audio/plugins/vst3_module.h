// Vst3Module: one loaded VST3 module file (a shared library): opened with
// the platform loader, ModuleEntry called before the factory is asked for,
// and ModuleExit called before the library is closed. Lists the classes of
// its factory. Every plug-in instance made from it holds the module, so the
// library stays loaded while any instance lives.
//
// One Vst3Module per library file: opening a file that is already open
// gives the same module, so ModuleEntry and ModuleExit run once per load.
//
// Threads: open() and the destructor on the user-interface thread or the
// deferred releaser's (when the last instance goes there), never on the
// render thread. Opening, closing, and making and ending plug-in instances
// (Vst3Plugin) hold lifecycle_mutex(), so a plug-in's start-up and shut-down
// code never runs on two threads at once. The class list is fixed after
// open() and may be read from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/plugins/vst3_class_info.h"

namespace Steinberg {
class IPluginFactory;
}

namespace tarvio {

class Vst3Module {
  public:
    /// Loads a module file, or the module inside a VST3 bundle directory for
    /// this platform. Throws std::runtime_error with a readable text when
    /// the path holds no module, the library cannot be loaded, or it does
    /// not behave as a VST3 module. An Audio Unit component gives the
    /// platform's refusal.
    static std::shared_ptr<Vst3Module> open(const std::string& path);

    /// Held while plug-in code starts or ends (module or instance).
    static std::mutex& lifecycle_mutex();

    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    /// The library file that was loaded.
    const std::string& file() const { return file_; }
    /// Every class of the factory, in the factory's order.
    const std::vector<Vst3ClassInfo>& classes() const { return classes_; }
    /// The audio processor classes, in the factory's order.
    std::vector<Vst3ClassInfo> audio_modules() const;
    /// The factory (owned by the module; valid while it lives).
    Steinberg::IPluginFactory* factory() const { return factory_; }

    /// The shared library inside a bundle directory for this platform
    /// (Contents/<architecture>/<Name>.so), or "" when there is none.
    static std::string library_in_bundle(const std::string& bundle);

  private:
    Vst3Module() = default;
    static std::shared_ptr<Vst3Module> load_(const std::string& file);
    void close_() noexcept;

    std::string file_;
    void* handle_ = nullptr;
    bool entered_ = false;
    bool closing_under_lock_ = false;  // set while load_() runs under the lifecycle mutex
    Steinberg::IPluginFactory* factory_ = nullptr;
    std::vector<Vst3ClassInfo> classes_;
};

}  // namespace tarvio
