/*
 * A fixed pool of per-parameter queues handed to process(). The first used_ entries are live:
 * addParameterData finds the entry for an id or claims the next free one, and clear() resets only
 * live entries. Each queue holds at most four points.
 */
#include "audio/plugins/vst3_parameter_changes.h"

namespace tarvio {

using namespace Steinberg;

Vst3ParameterChanges::Vst3ParameterChanges(std::size_t capacity)
    : capacity_(capacity), queues_(std::make_unique<Queue[]>(capacity > 0 ? capacity : 1)) {}

void Vst3ParameterChanges::clear() noexcept {
    // Entries past used_ keep stale points; claiming one resets its count.
    for (std::size_t i = 0; i < used_; ++i)
        queues_[i].count = 0;
    used_ = 0;
}

void Vst3ParameterChanges::add(Vst::ParamID id, Vst::ParamValue value) noexcept {
    int32 index = 0;
    // Every value goes at offset 0, so a second value for one id in the same block replaces the
    // first rather than adding a point.
    if (Vst::IParamValueQueue* queue = addParameterData(id, index))
        queue->addPoint(0, value, index);
}

int32 PLUGIN_API Vst3ParameterChanges::getParameterCount() {
    return static_cast<int32>(used_);
}

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= used_)
        return nullptr;
    return &queues_[index];
}

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData(const Vst::ParamID& id,
                                                                         int32& index) {
    // Searching first means one id never gets two queues; with n live entries a lookup costs up to
    // n comparisons.
    for (std::size_t i = 0; i < used_; ++i) {
        if (queues_[i].id == id) {
            index = static_cast<int32>(i);
            return &queues_[i];
        }
    }
    // When all entries are taken, a new id gets null and its value is dropped.
    if (used_ >= capacity_)
        return nullptr;
    Queue& queue = queues_[used_];
    queue.id = id;
    queue.count = 0;
    index = static_cast<int32>(used_++);
    return &queue;
}

tresult PLUGIN_API Vst3ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IParameterChanges::iid)) {
        *obj = static_cast<Vst::IParameterChanges*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::getPoint(int32 index, int32& sample_offset,
                                                         Vst::ParamValue& value) {
    if (index < 0 || index >= count)
        return kResultFalse;
    sample_offset = offsets[index];
    value = values[index];
    return kResultOk;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::addPoint(int32 sample_offset, Vst::ParamValue value,
                                                         int32& index) {
    // Example: points at offsets 0 and 32; a new value at 32 overwrites the second point, one at
    // 64 becomes a third, and a fifth distinct offset is refused.
    if (count > 0 && offsets[count - 1] == sample_offset) {
        values[count - 1] = value;  // the newest value at one offset wins
        index = count - 1;
        return kResultOk;
    }
    if (count >= kPoints)
        return kResultFalse;
    offsets[count] = sample_offset;
    values[count] = value;
    index = count++;
    return kResultOk;
}

tresult PLUGIN_API Vst3ParameterChanges::Queue::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, Vst::IParamValueQueue::iid)) {
        *obj = static_cast<Vst::IParamValueQueue*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace tarvio
