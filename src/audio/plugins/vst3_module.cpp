/*
 * Loads VST3 module libraries on Linux and keeps one live Vst3Module per library file. open()
 * turns a bundle directory into its shared library, then, under the lifecycle mutex, returns a
 * module still held elsewhere or calls load_(), which opens the library, runs ModuleEntry, takes
 * the factory and copies its class list. close_() undoes these steps in the opposite order. On
 * other systems open() always throws.
 */
#include "audio/plugins/vst3_module.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>

#include <pluginterfaces/base/ipluginbase.h>

#include "audio/plugins/plugin_paths.h"
#include "audio/plugins/plugin_platform.h"
#include "audio/plugins/vst3_bundle_search.h"
#include "audio/plugins/vst3_strings.h"

#if defined(__linux__)
#include <dlfcn.h>
#endif

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using namespace Steinberg;

// Prefers the extended description, which adds sub-categories; when that interface is missing or
// refuses this index, it falls back to the plain one with empty sub-categories, and throws if that
// fails too.
Vst3ClassInfo info_of(IPluginFactory* factory, IPluginFactory2* factory2, int32 index) {
    Vst3ClassInfo info;
    PClassInfo2 info2{};
    if (factory2 != nullptr && factory2->getClassInfo2(index, &info2) == kResultOk) {
        std::memcpy(info.cid.data(), info2.cid, 16);
        info.name = Vst3Strings::from_field(info2.name, PClassInfo::kNameSize);
        info.category = Vst3Strings::from_field(info2.category, PClassInfo::kCategorySize);
        info.subcategories =
            Vst3Strings::from_field(info2.subCategories, PClassInfo2::kSubCategoriesSize);
        return info;
    }
    PClassInfo plain{};
    if (factory->getClassInfo(index, &plain) != kResultOk)
        throw std::runtime_error("The plug-in factory did not describe its class " +
                                 std::to_string(index));
    std::memcpy(info.cid.data(), plain.cid, 16);
    info.name = Vst3Strings::from_field(plain.name, PClassInfo::kNameSize);
    info.category = Vst3Strings::from_field(plain.category, PClassInfo::kCategorySize);
    return info;
}

}  // namespace

// Forces the Linux layout so the architecture directory names are those of shared-library bundles
// on any machine. In each directory it tries <stem>.so first, then the first regular ".so" file
// listed there.
std::string Vst3Module::library_in_bundle(const std::string& bundle) {
    const fs::path contents = fs::path(bundle) / "Contents";
    const std::string stem = PluginPaths::stem_of(bundle);
    std::error_code ec;
    PluginPlatform platform = PluginPlatform::current();
    platform.os = PluginPlatform::Os::linux;  // the shared-library layout
    for (const std::string& arch : Vst3BundleSearch::arch_dir_preferences(platform)) {
        const fs::path named = contents / arch / (stem + ".so");
        if (fs::is_regular_file(named, ec))
            return named.string();
        // A missing or unreadable directory leaves ec set, so the loop is skipped and the next
        // architecture is tried.
        fs::directory_iterator it(contents / arch, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            if (it->path().extension() == ".so" && it->is_regular_file(ec))
                return it->path().string();
    }
    return {};
}

std::mutex& Vst3Module::lifecycle_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Vst3Module> Vst3Module::open(const std::string& path) {
    const std::string extension = PluginPaths::extension_of(path);
    if (extension == ".component")
        throw std::runtime_error("Audio Unit plug-ins can only be loaded on macOS: " + path);
#if defined(__linux__)
    std::error_code ec;
    std::string file = path;
    if (fs::is_directory(path, ec)) {
        file = library_in_bundle(path);
        if (file.empty())
            throw std::runtime_error("No loadable plugin binary found in bundle: " + path);
    }
    // Guarded by the lifecycle mutex: the modules open now, by file.
    static std::map<std::string, std::weak_ptr<Vst3Module>> open_modules;
    std::lock_guard lock(lifecycle_mutex());
    // Weak entries let a module die with its last holder; expired ones are swept out before each
    // lookup so closed files do not pile up.
    for (auto it = open_modules.begin(); it != open_modules.end();)
        it = it->second.expired() ? open_modules.erase(it) : std::next(it);
    // A file still held elsewhere gives that same module, so ModuleEntry does not run twice for
    // one load.
    if (auto found = open_modules.find(file); found != open_modules.end())
        if (auto module = found->second.lock())
            return module;
    // When load_() throws, nothing is recorded for the file.
    auto module = load_(file);
    open_modules[file] = module;
    return module;
#else
    throw std::runtime_error("VST3 plug-ins cannot be loaded on this system: " + path);
#endif
}

std::shared_ptr<Vst3Module> Vst3Module::load_(const std::string& file) {
#if defined(__linux__)
    std::shared_ptr<Vst3Module> module(new Vst3Module());
    // If a throw below drops the last reference, the destructor must not take the lifecycle mutex,
    // because open() already holds it. The flag is cleared once loading succeeded.
    module->closing_under_lock_ = true;  // until it is whole
    module->file_ = file;
    // RTLD_NOW resolves every symbol at once, so a missing dependency fails here rather than
    // later; RTLD_LOCAL keeps the plug-in's symbols out of other libraries' lookups.
    module->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle_ == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error("Could not load the plug-in module " + file + ": " +
                                 (why ? why : "unknown error"));
    }
    using EntryFunction = bool (*)(void*);
    using FactoryFunction = IPluginFactory* (*)();
    // ModuleEntry is optional; entered_ makes close_() call ModuleExit only when entry ran.
    if (auto entry = reinterpret_cast<EntryFunction>(dlsym(module->handle_, "ModuleEntry"))) {
        if (!entry(module->handle_))
            throw std::runtime_error("The plug-in module refused to start: " + file);
        module->entered_ = true;
    }
    auto get_factory =
        reinterpret_cast<FactoryFunction>(dlsym(module->handle_, "GetPluginFactory"));
    if (get_factory == nullptr)
        throw std::runtime_error("Not a VST3 plug-in module (no GetPluginFactory): " + file);
    module->factory_ = get_factory();
    if (module->factory_ == nullptr)
        throw std::runtime_error("The plug-in module gave no factory: " + file);

    // A failed query counts as no extended interface. Its reference is released on every path,
    // including a throw from info_of.
    IPluginFactory2* factory2 = nullptr;
    if (module->factory_->queryInterface(IPluginFactory2::iid,
                                         reinterpret_cast<void**>(&factory2)) != kResultOk)
        factory2 = nullptr;
    const int32 count = module->factory_->countClasses();
    for (int32 i = 0; i < count; ++i) {
        try {
            module->classes_.push_back(info_of(module->factory_, factory2, i));
        } catch (...) {
            if (factory2 != nullptr)
                factory2->release();
            throw;
        }
    }
    if (factory2 != nullptr)
        factory2->release();
    module->closing_under_lock_ = false;
    return module;
#else
    throw std::runtime_error("VST3 plug-ins cannot be loaded on this system: " + file);
#endif
}

std::vector<Vst3ClassInfo> Vst3Module::audio_modules() const {
    std::vector<Vst3ClassInfo> modules;
    for (const auto& info : classes_)
        if (info.is_audio_module())
            modules.push_back(info);
    return modules;
}

// Any other destruction takes the mutex, so ModuleExit never runs while another thread starts or
// ends plug-in code.
Vst3Module::~Vst3Module() {
    // A module that failed inside load_() is closed there, under the lock
    // its opener already holds.
    if (closing_under_lock_) {
        close_();
        return;
    }
    std::lock_guard lock(lifecycle_mutex());
    close_();
}

void Vst3Module::close_() noexcept {
#if defined(__linux__)
    // The factory is released before ModuleExit and dlclose because its code lives in the library.
    // Each pointer is nulled, so a second call does nothing.
    if (factory_ != nullptr) {
        factory_->release();
        factory_ = nullptr;
    }
    if (handle_ != nullptr) {
        if (entered_) {
            using ExitFunction = bool (*)();
            if (auto exit = reinterpret_cast<ExitFunction>(dlsym(handle_, "ModuleExit")))
                exit();
        }
        dlclose(handle_);
        handle_ = nullptr;
    }
#endif
}

}  // namespace tarvio
