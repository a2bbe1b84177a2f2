// Vst3HostContext: the host application object every plug-in receives in
// initialize(): it tells the plug-in the host's name and creates nothing
// else (plug-ins that need host messages get a clear refusal).
//
// Threads: one instance for the whole program, made on first use; its
// methods may be called from any thread. Not reference counted (it lives
// as long as the program), which the SDK's own HostApplication is not
// either.
#pragma once

#include <pluginterfaces/vst/ivsthostapplication.h>

namespace tarvio {

class Vst3HostContext : public Steinberg::Vst::IHostApplication {
  public:
    static Vst3HostContext& instance();

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                                 void** obj) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    Vst3HostContext() = default;
};

}  // namespace tarvio
