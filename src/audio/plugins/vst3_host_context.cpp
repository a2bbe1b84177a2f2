/*
 * One program-wide host object that reports the host name and refuses to create any object,
 * leaving the caller's output pointer null.
 */
#include "audio/plugins/vst3_host_context.h"

#include "audio/plugins/vst3_strings.h"

namespace tarvio {

using namespace Steinberg;

Vst3HostContext& Vst3HostContext::instance() {
    static Vst3HostContext context;
    return context;
}

tresult PLUGIN_API Vst3HostContext::getName(Vst::String128 name) {
    // Writes the name into the plug-in's 128-unit UTF-16 buffer.
    Vst3Strings::to_utf16("Tarvio", name, 128);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostContext::createInstance(TUID, TUID, void** obj) {
    // Cleared only when the caller gave somewhere to write.
    if (obj != nullptr)
        *obj = nullptr;
    return kNotImplemented;
}

tresult PLUGIN_API Vst3HostContext::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid)) {
        *obj = static_cast<Vst::IHostApplication*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace tarvio
