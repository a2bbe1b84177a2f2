// TarvioTestEffects.vst3: two effects in one module.
//  - "Tarvio Gain" (one object): Gain in dB (-60 to +24), a Bypass switch,
//    and a Tone list Low/Mid/High (Low: one-pole low-pass at 1 kHz; Mid:
//    flat; High: what the low-pass takes away).
//  - "Tarvio Mono Invert" (component and controller apart, mono only):
//    output = -Level x input.
#include <cmath>

#include "plugins/test_plugin_kit.h"

namespace test_plugins {
namespace {

// Parameter IDs of the gain effect; they are also the IDs the host sends in process() parameter
// changes.
enum GainParam : Vst::ParamID { kGain = 0, kBypass = 1, kTone = 2 };

class GainPlugin : public KitPlugin {
  public:
    // Defaults are in plain units: Gain 0 dB (normalized 60/84 ≈ 0.714, a factor of 1), Bypass
    // off, Tone 1 (normalized 0.5, Mid).
    GainPlugin()
        : KitPlugin(
              PluginConfig{},
              {{kGain, "Gain", "dB", 0, -60.0, 24.0, 0.0, Vst::ParameterInfo::kCanAutomate, {}},
               {kBypass,
                "Bypass",
                "",
                1,
                0.0,
                1.0,
                0.0,
                Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass,
                {}},
               {kTone,
                "Tone",
                "",
                2,
                0.0,
                2.0,
                1.0,
                Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsList,
                {"Low", "Mid", "High"}}}) {}

    tresult process_audio(Vst::ProcessData& data) override {
        const int32 n = data.numSamples;
        const bool bypass = value(kBypass) >= 0.5;
        // Converts decibels to a linear factor: -6 dB gives 10^(-0.3) ≈ 0.501, and +24 dB gives
        // about 15.85. Gain has no steps, so its plain value is not snapped.
        const float gain = static_cast<float>(std::pow(10.0, plain_value(kGain) / 20.0));
        // Tone has two steps, so plain_value already snaps it to 0, 1 or 2, and lround turns that
        // into an exact index.
        const int tone = static_cast<int>(std::lround(plain_value(kTone)));
        // Coefficient of a one-pole low-pass at 1 kHz. At 48 kHz it is 1 - exp(-0.1309) ≈ 0.123.
        // process() only gets here for blocks within the set-up's maximum, so setupProcessing has
        // already run.
        const float a = static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 1000.0 / sample_rate_));
        for (int c = 0; c < 2; ++c) {
            const float* in = data.inputs[0].channelBuffers32[c];
            float* out = data.outputs[0].channelBuffers32[c];
            for (int32 i = 0; i < n; ++i) {
                const float x = in[i];
                // The filter runs on every sample whatever Tone and Bypass are set to. A switch to
                // Low or High therefore starts from a state that has followed the input.
                low_[c] += a * (x - low_[c]);
                // High is the input minus its low-pass, so Low and High added together give the
                // input back.
                float y = tone == 0 ? low_[c] : tone == 2 ? x - low_[c] : x;
                // Bypass outputs the dry input, without gain and without tone.
                out[i] = bypass ? x : y * gain;
            }
        }
        return kResultOk;
    }

  private:
    // Low-pass state for each channel. It is kept across blocks and is not reset by setActive.
    float low_[2] = {0.0f, 0.0f};
};

// The mono effect's only parameter has ID 7. IDs only have to be unique within one plug-in's
// table.
enum MonoParam : Vst::ParamID { kLevel = 7 };

// Class IDs are 16 bytes each and are compared byte for byte by createInstance.
const TUID kGainCid = {'T', 'a', 'r', 'v', 'i', 'o', 'G', 'a',
                       'i', 'n', '0', '0', '0', '0', '0', '1'};
const TUID kMonoCid = {'T', 'a', 'r', 'v', 'i', 'o', 'M', 'o',
                       'n', 'o', '0', '0', '0', '0', '0', '1'};
const TUID kMonoControllerCid = {'T', 'a', 'r', 'v', 'i', 'o', 'M', 'o',
                                 'n', 'o', 'C', 't', 'r', 'l', '0', '1'};

// Both halves build the same table. The component's state stream (one double per parameter)
// therefore lines up with what the controller reads in setComponentState.
std::vector<ParamDef> mono_params() {
    return {{kLevel, "Level", "", 0, 0.0, 1.0, 1.0, Vst::ParameterInfo::kCanAutomate, {}}};
}

class MonoInvertPlugin : public KitPlugin {
  public:
    explicit MonoInvertPlugin(Role role) : KitPlugin(config_for(role), mono_params()) {}

    // channels is 1, so setBusArrangements accepts only mono in and mono out, and channel 0 is the
    // whole bus. For example, Level 0.5 and input 0.8 give -0.4.
    tresult process_audio(Vst::ProcessData& data) override {
        const float level = static_cast<float>(value(kLevel));
        const float* in = data.inputs[0].channelBuffers32[0];
        float* out = data.outputs[0].channelBuffers32[0];
        for (int32 i = 0; i < data.numSamples; ++i)
            out[i] = -level * in[i];
        return kResultOk;
    }

  private:
    static PluginConfig config_for(Role role) {
        PluginConfig config;
        config.role = role;
        config.channels = 1;
        // The component role reports this ID from getControllerClassId, so the host creates the
        // controller class listed in the factory.
        std::memcpy(config.controller_cid, kMonoControllerCid, sizeof(TUID));
        return config;
    }
};

}  // namespace

KitFactory* make_factory() {
    return new KitFactory({
        {kGainCid, "Tarvio Gain", kVstAudioEffectClass, "Fx|Dynamics",
         []() -> FUnknown* { return static_cast<Vst::IComponent*>(new GainPlugin()); }},
        {kMonoCid, "Tarvio Mono Invert", kVstAudioEffectClass, "Fx",
         []() -> FUnknown* {
             // KitPlugin inherits FUnknown through several interfaces, so the cast picks one base.
             // createInstance then asks that object for the requested interface.
             return static_cast<Vst::IComponent*>(new MonoInvertPlugin(Role::component));
         }},
        {kMonoControllerCid, "Tarvio Mono Invert Controller", kVstComponentControllerClass, "",
         []() -> FUnknown* {
             // The controller half goes through IEditController, because its queryInterface
             // answers for that interface and not for IComponent.
             return static_cast<Vst::IEditController*>(new MonoInvertPlugin(Role::controller));
         }},
    });
}

}  // namespace test_plugins

// Exports the module's entry points. GetPluginFactory builds the factory from make_factory above
// on its first call after ModuleEntry.
TEST_PLUGIN_ENTRY_POINTS
