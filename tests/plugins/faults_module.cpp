// TarvioTestFaults.vst3: plug-ins that misbehave on purpose.
//  - "Tarvio Broken Init": initialize() fails.
//  - "Tarvio Faulty": a pass-through whose Fault list (None, Error, NaN,
//    Slow, Throw) makes process() return an error, write NaN, take 60 ms
//    per call, or throw.
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>

#include "plugins/test_plugin_kit.h"

namespace test_plugins {
namespace {

const TUID kBrokenCid = {'T', 'a', 'r', 'v', 'i', 'o', 'B', 'r',
                         'o', 'k', 'e', 'n', '0', '0', '0', '1'};
const TUID kFaultyCid = {'T', 'a', 'r', 'v', 'i', 'o', 'F', 'a',
                         'u', 'l', 't', 'y', '0', '0', '0', '1'};

// Fault is a list of five entries (steps 4) with plain values 0 to 4, so each entry is 0.25 apart
// in normalized terms. For example, 0.5 maps to 2, which is NaN.
enum FaultParam : Vst::ParamID { kFault = 3 };
enum Fault { kNone, kError, kNaN, kSlow, kThrow };

// fail_initialize makes initialize() return kResultFalse on every call. This plug-in has no
// parameters.
class BrokenPlugin : public KitPlugin {
  public:
    BrokenPlugin() : KitPlugin(config(), {}) {}
    tresult process_audio(Vst::ProcessData&) override { return kResultOk; }

  private:
    static PluginConfig config() {
        PluginConfig c;
        c.fail_initialize = true;
        return c;
    }
};

class FaultyPlugin : public KitPlugin {
  public:
    // The list is flagged kIsList only, without kCanAutomate.
    FaultyPlugin()
        : KitPlugin(PluginConfig{}, {{kFault,
                                      "Fault",
                                      "",
                                      4,
                                      0.0,
                                      4.0,
                                      0.0,
                                      Vst::ParameterInfo::kIsList,
                                      {"None", "Error", "NaN", "Slow", "Throw"}}}) {}

    tresult process_audio(Vst::ProcessData& data) override {
        const int fault = static_cast<int>(std::lround(plain_value(kFault)));
        // Returns before the output buffers are touched, so they keep whatever the host left in
        // them.
        if (fault == kError)
            return kResultFalse;
        // The exception leaves through KitPlugin::process(), which does not catch it.
        if (fault == kThrow)
            throw std::runtime_error("the faulty plug-in throws");
        if (fault == kSlow) {
            // Sleeps never end early, so the 60 ms are certain.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
            // Reads steady_clock again after each wake, so the block never finishes before the 60
            // ms deadline.
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_until(until);
        }
        // With NaN, every seventh sample is replaced on both channels: in a 16-sample block that
        // is indices 0, 7 and 14. None and Slow copy the input unchanged.
        for (int c = 0; c < 2; ++c)
            for (int32 i = 0; i < data.numSamples; ++i)
                data.outputs[0].channelBuffers32[c][i] =
                    fault == kNaN && i % 7 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                : data.inputs[0].channelBuffers32[c][i];
        return kResultOk;
    }
};

}  // namespace

// Both classes are single-object effects, created through their IComponent base.
KitFactory* make_factory() {
    return new KitFactory({
        {kBrokenCid, "Tarvio Broken Init", kVstAudioEffectClass, "Fx",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new BrokenPlugin()); }},
        {kFaultyCid, "Tarvio Faulty", kVstAudioEffectClass, "Fx",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new FaultyPlugin()); }},
    });
}

}  // namespace test_plugins

// Supplies ModuleEntry, ModuleExit and GetPluginFactory for this module.
TEST_PLUGIN_ENTRY_POINTS
