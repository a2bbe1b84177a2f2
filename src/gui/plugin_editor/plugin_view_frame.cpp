/*
 * Gives a plug-in view its host frame. resizeView checks the requested size, resizes the window
 * through the callback and only then tells the view with onSize. queryInterface hands out either
 * this frame or the window's run loop.
 */
#include "gui/plugin_editor/plugin_view_frame.h"

#include <utility>

#include "gui/plugin_editor/plugin_run_loop.h"

namespace tarvio {

using namespace Steinberg;

PluginViewFrame::PluginViewFrame(PluginRunLoop& run_loop,
                                 std::function<bool(int, int)> resize_window)
    : run_loop_(run_loop), resize_window_(std::move(resize_window)) {}

tresult PLUGIN_API PluginViewFrame::resizeView(IPlugView* view, ViewRect* new_size) {
    if (view == nullptr || new_size == nullptr)
        return kInvalidArgument;
    const int width = new_size->getWidth();
    const int height = new_size->getHeight();
    // A zero or negative side is refused before the window is touched. An empty callback, or one
    // returning false, gives kResultFalse, and the view is not told.
    if (width <= 0 || height <= 0)
        return kInvalidArgument;
    if (!resize_window_ || !resize_window_(width, height))
        return kResultFalse;
    view->onSize(new_size);
    return kResultOk;
}

tresult PLUGIN_API PluginViewFrame::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&run_loop_);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace tarvio
