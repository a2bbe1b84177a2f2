// Vst3ComponentHandler: what a plug-in's controller calls when its own
// editor moves a parameter: the new value goes to the plug-in's processing
// through its ParameterChangeQueue, and an optional listener (the effects
// dialog) hears of it.
//
// Threads: the controller calls it on the user-interface thread (the
// thread of the editor), as the plug-in format requires. Not reference
// counted: owned by its Vst3Plugin, which detaches it before releasing the
// controller.
#pragma once

#include <functional>

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace tarvio {

class ParameterChangeQueue;

class Vst3ComponentHandler : public Steinberg::Vst::IComponentHandler {
  public:
    /// `index_of` maps a parameter id to its index in `queue` (-1 when unknown).
    Vst3ComponentHandler(ParameterChangeQueue& queue,
                         std::function<int(Steinberg::Vst::ParamID)> index_of);

    /// Called after each edit with the parameter's index and normalised value.
    std::function<void(int, double)> on_edit;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    ParameterChangeQueue& queue_;
    std::function<int(Steinberg::Vst::ParamID)> index_of_;
};

}  // namespace tarvio
