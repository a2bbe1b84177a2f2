// Vst3ParameterChanges: the host's IParameterChanges handed to a plug-in's
// process(): one queue per parameter, filled at the start of each block
// from the ParameterChangeQueue. All storage is made at construction, so
// filling and reading never allocate.
//
// Threads: render thread only (clear, add, and the plug-in's reads during
// process()). Not reference counted: owned by its Vst3Plugin.
#pragma once

#include <cstddef>
#include <memory>

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace tarvio {

class Vst3ParameterChanges : public Steinberg::Vst::IParameterChanges {
  public:
    explicit Vst3ParameterChanges(std::size_t capacity);

    /// Empties every queue (start of a block).
    void clear() noexcept;
    /// Adds one value at the block's first sample; ignored when full.
    void add(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) noexcept;

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

  private:
    class Queue : public Steinberg::Vst::IParamValueQueue {
      public:
        static constexpr int kPoints = 4;
        Steinberg::Vst::ParamID id = 0;
        int count = 0;
        Steinberg::int32 offsets[kPoints] = {};
        Steinberg::Vst::ParamValue values[kPoints] = {};

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
        Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index,
                                               Steinberg::int32& sample_offset,
                                               Steinberg::Vst::ParamValue& value) override;
        Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sample_offset,
                                               Steinberg::Vst::ParamValue value,
                                               Steinberg::int32& index) override;
        Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid,
                                                     void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    const std::size_t capacity_;
    std::unique_ptr<Queue[]> queues_;
    std::size_t used_ = 0;
};

}  // namespace tarvio
