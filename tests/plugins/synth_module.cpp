// TarvioTestSynth.vst3: "Tarvio Test Synth", an instrument (no audio input,
// an event input, a stereo output) that a chain must refuse.
#include "plugins/test_plugin_kit.h"

namespace test_plugins {
namespace {

const TUID kSynthCid = {'T', 'a', 'r', 'v', 'i', 'o', 'S', 'y',
                        'n', 't', 'h', '0', '0', '0', '0', '1'};

class SynthPlugin : public KitPlugin {
  public:
    SynthPlugin() : KitPlugin(config(), {}) {}

    tresult process_audio(Vst::ProcessData& data) override {
        for (int c = 0; c < 2; ++c)
            for (int32 i = 0; i < data.numSamples; ++i)
                data.outputs[0].channelBuffers32[c][i] = 0.0f;
        return kResultOk;
    }

  private:
    static PluginConfig config() {
        PluginConfig c;
        c.audio_input = false;
        return c;
    }
};

}  // namespace

KitFactory* make_factory() {
    return new KitFactory({
        {kSynthCid, "Tarvio Test Synth", kVstAudioEffectClass, "Instrument|Synth",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new SynthPlugin()); }},
    });
}

}  // namespace test_plugins

TEST_PLUGIN_ENTRY_POINTS
