// PluginViewFrame: what a plug-in's editor view knows of the window it sits
// in (Steinberg::IPlugFrame). When the view asks for another size, the
// window is resized first and then the view is told its new size (onSize),
// as the plug-in format asks. Asked for the Linux run loop
// (Steinberg::Linux::IRunLoop), it gives the window's PluginRunLoop.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>

#include <pluginterfaces/gui/iplugview.h>

namespace tarvio {

class PluginRunLoop;

class PluginViewFrame : public Steinberg::IPlugFrame {
  public:
    /// `resize_window` sets the window's editor area to the width and height
    /// given and returns whether it could.
    PluginViewFrame(PluginRunLoop& run_loop, std::function<bool(int, int)> resize_window);

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view,
                                             Steinberg::ViewRect* new_size) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Owned by its editor window, which outlives the plug-in's view.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    PluginRunLoop& run_loop_;
    std::function<bool(int, int)> resize_window_;
};

}  // namespace tarvio
