/*
 * Receives a controller's parameter edits: each parameter id becomes a queue index through the
 * mapping given at construction, the value goes into the shared change queue, and then the
 * optional listener hears of it. Begin and end of an edit gesture are accepted and ignored.
 */
#include "audio/plugins/vst3_component_handler.h"

#include "audio/plugins/parameter_change_queue.h"

namespace tarvio {

using namespace Steinberg;

Vst3ComponentHandler::Vst3ComponentHandler(ParameterChangeQueue& queue,
                                           std::function<int(Vst::ParamID)> index_of)
    : queue_(queue), index_of_(std::move(index_of)) {}

tresult PLUGIN_API Vst3ComponentHandler::beginEdit(Vst::ParamID) {
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    const int index = index_of_(id);
    // An id the mapping does not know is refused, and neither the queue nor the listener hears of
    // it.
    if (index < 0)
        return kInvalidArgument;
    queue_.set(static_cast<std::size_t>(index), value);
    if (on_edit)
        on_edit(index, value);
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::endEdit(Vst::ParamID) {
    return kResultOk;
}

tresult PLUGIN_API Vst3ComponentHandler::restartComponent(int32) {
    // Latency, bus or parameter-list changes would need the plug-in to be
    // set up again; the chain keeps running it as it is.
    return kNotImplemented;
}

tresult PLUGIN_API Vst3ComponentHandler::queryInterface(const TUID iid, void** obj) {
    // Only the base interface and the handler interface are offered; any other id clears obj.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace tarvio
