// TarvioTestPanel.vst3: three small effects in one module, for the effects
// dialog's plug-in page (choosing one of several, a range that ends at
// zero, a plug-in without parameters).
//  - "Tarvio Level": Level in dB (-60 to 0, starting at -20) and a Mute
//    switch.
//  - "Tarvio Quiet": no parameters; passes audio through.
//  - "Tarvio Pass": one Active switch; passes audio through.
#include <cmath>

#include "plugins/test_plugin_kit.h"

namespace test_plugins {
namespace {

enum LevelParam : Vst::ParamID { kLevel = 0, kMute = 1 };
enum PassParam : Vst::ParamID { kActive = 0 };

void pass_through(Vst::ProcessData& data, float gain) {
    for (int c = 0; c < 2; ++c) {
        const float* in = data.inputs[0].channelBuffers32[c];
        float* out = data.outputs[0].channelBuffers32[c];
        for (int32 i = 0; i < data.numSamples; ++i)
            out[i] = in[i] * gain;
    }
}

class LevelPlugin : public KitPlugin {
  public:
    LevelPlugin()
        : KitPlugin(
              PluginConfig{},
              {{kLevel, "Level", "dB", 0, -60.0, 0.0, -20.0, Vst::ParameterInfo::kCanAutomate, {}},
               {kMute, "Mute", "", 1, 0.0, 1.0, 0.0, Vst::ParameterInfo::kCanAutomate, {}}}) {}

    tresult process_audio(Vst::ProcessData& data) override {
        const bool mute = value(kMute) >= 0.5;
        pass_through(data,
                     mute ? 0.0f : static_cast<float>(std::pow(10.0, plain_value(kLevel) / 20.0)));
        return kResultOk;
    }
};

class QuietPlugin : public KitPlugin {
  public:
    QuietPlugin() : KitPlugin(PluginConfig{}, {}) {}

    tresult process_audio(Vst::ProcessData& data) override {
        pass_through(data, 1.0f);
        return kResultOk;
    }
};

class PassPlugin : public KitPlugin {
  public:
    PassPlugin()
        : KitPlugin(
              PluginConfig{},
              {{kActive, "Active", "", 1, 0.0, 1.0, 1.0, Vst::ParameterInfo::kCanAutomate, {}}}) {}

    tresult process_audio(Vst::ProcessData& data) override {
        pass_through(data, 1.0f);
        return kResultOk;
    }
};

const TUID kLevelCid = {'T', 'a', 'r', 'v', 'i', 'o', 'L', 'e',
                        'v', 'e', 'l', '0', '0', '0', '0', '1'};
const TUID kQuietCid = {'T', 'a', 'r', 'v', 'i', 'o', 'Q', 'u',
                        'i', 'e', 't', '0', '0', '0', '0', '1'};
const TUID kPassCid = {'T', 'a', 'r', 'v', 'i', 'o', 'P', 'a',
                       's', 's', '0', '0', '0', '0', '0', '1'};

}  // namespace

KitFactory* make_factory() {
    return new KitFactory({
        {kLevelCid, "Tarvio Level", kVstAudioEffectClass, "Fx",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new LevelPlugin()); }},
        {kQuietCid, "Tarvio Quiet", kVstAudioEffectClass, "Fx",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new QuietPlugin()); }},
        {kPassCid, "Tarvio Pass", kVstAudioEffectClass, "Fx",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new PassPlugin()); }},
    });
}

}  // namespace test_plugins

TEST_PLUGIN_ENTRY_POINTS
