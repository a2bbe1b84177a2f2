// The VST3 host on real plug-in bundles: listing a module's plug-ins,
// loading one by name, the single-object and two-object forms, mono
// plug-ins in a stereo chain, parameter descriptors and values, and the
// refusals (instrument, failing start-up, unknown name, Audio Unit off
// macOS).
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "audio/plugins/vst3_plugin_loader.h"
#include "audio/plugins/test_bundles.h"

namespace tarvio {
namespace {

using test::test_bundle;

const std::string kEffects = test_bundle("TarvioTestEffects");

std::unique_ptr<Vst3Plugin> load(const std::string& name) {
    // Every load here uses 48000 samples a second and a set-up size of 512, which the 1000-sample
    // buffers in ParameterChangesReachTheProcessing exceed.
    return Vst3PluginLoader::load(kEffects, name, 48000, 512);
}

TEST(Vst3Host, ListsTheAudioPluginsOfAModule) {
    EXPECT_EQ(Vst3PluginLoader::plugin_names(kEffects),
              (std::vector<std::string>{"Tarvio Gain", "Tarvio Mono Invert"}));
    EXPECT_EQ(Vst3PluginLoader::plugin_names(test_bundle("TarvioTestFaults")),
              (std::vector<std::string>{"Tarvio Broken Init", "Tarvio Faulty"}));
    // The loader throws for a module it cannot open, whereas EffectChain::get_plugin_names gives
    // an empty list for the same path.
    EXPECT_THROW(Vst3PluginLoader::plugin_names("/nowhere/Gone.vst3"), std::runtime_error);
}

TEST(Vst3Host, GainPluginDescribesItsParameters) {
    auto gain = load("Tarvio Gain");
    EXPECT_EQ(gain->name(), "Tarvio Gain");
    EXPECT_FALSE(gain->is_instrument());
    // The names come in the plug-in's order and are the keys every other parameter call takes.
    EXPECT_EQ(gain->parameter_names(), (std::vector<std::string>{"gain", "bypass", "tone"}));

    const ParameterDescriptor level = gain->descriptor("gain");
    EXPECT_EQ(level.display_name, "Gain");
    EXPECT_EQ(level.unit_label, "dB");
    // minimum and maximum are optionals; a continuous parameter like gain must fill both.
    EXPECT_DOUBLE_EQ(*level.minimum, -60.0);
    EXPECT_DOUBLE_EQ(*level.maximum, 24.0);
    EXPECT_NEAR(std::get<double>(level.value), 0.0, 1e-9);
    EXPECT_FALSE(level.is_boolean);
    EXPECT_FALSE(level.is_discrete);
    EXPECT_TRUE(level.valid_values.empty());

    const ParameterDescriptor bypass = gain->descriptor("bypass");
    EXPECT_TRUE(bypass.is_boolean);
    EXPECT_TRUE(bypass.is_discrete);
    EXPECT_EQ(bypass.value, Value{false});
    // A switch reports its two labels as valid values even though its value is a bool.
    EXPECT_EQ(bypass.valid_values, (std::vector<std::string>{"Off", "On"}));

    const ParameterDescriptor tone = gain->descriptor("tone");
    EXPECT_FALSE(tone.is_boolean);
    EXPECT_TRUE(tone.is_discrete);
    EXPECT_EQ(tone.value, Value{std::string("Mid")});
    EXPECT_EQ(tone.valid_values, (std::vector<std::string>{"Low", "Mid", "High"}));
    // An unknown parameter name throws out_of_range, not invalid_argument.
    EXPECT_THROW(gain->descriptor("volume"), std::out_of_range);
}

TEST(Vst3Host, ParameterValuesByKind) {
    auto gain = load("Tarvio Gain");
    struct Case {
        const char* name;
        Value value;
        Value expected;
    } accepted[] = {
        {"gain", Value{-6.0}, Value{-6.0}},
        {"gain", Value{std::int64_t{12}}, Value{12.0}},
        {"gain", Value{std::string("-30")}, Value{-30.0}},
        {"bypass", Value{true}, Value{true}},
        {"bypass", Value{0.0}, Value{false}},
        {"bypass", Value{std::string("On")}, Value{true}},
        {"tone", Value{std::string("High")}, Value{std::string("High")}},
        {"tone", Value{0.0}, Value{std::string("Low")}},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.name);
        gain->set_parameter(c.name, c.value);
        const Value got = gain->get_parameter(c.name);
        if (std::holds_alternative<double>(c.expected))
            EXPECT_NEAR(std::get<double>(got), std::get<double>(c.expected), 1e-9);
        else
            EXPECT_EQ(got, c.expected);
    }
    struct Refusal {
        const char* name;
        Value value;
    } refused[] = {
        {"gain", Value{25.0}},   // above the range
        {"gain", Value{-61.0}},  // below it
        {"gain", Value{true}},   // a switch value for a level
        {"gain", Value{std::nan("")}}, {"tone", Value{std::string("Loud")}}, {"tone", Value{}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        // A refused write must throw invalid_argument and leave the value read before it
        // unchanged.
        const Value before = gain->get_parameter(r.name);
        EXPECT_THROW(gain->set_parameter(r.name, r.value), std::invalid_argument);
        EXPECT_EQ(gain->get_parameter(r.name), before);
    }
    EXPECT_THROW(gain->set_parameter("volume", Value{1.0}), std::out_of_range);
}

TEST(Vst3Host, ParameterChangesReachTheProcessing) {
    auto gain = load("Tarvio Gain");
    std::vector<float> left(1000, 0.5f), right(1000, -0.25f);  // longer than the set-up size
    gain->set_parameter("gain", Value{-20.0});
    // -20 dB is a factor of 0.1, so 0.5 becomes 0.05 and -0.25 becomes -0.025 across all 1000
    // samples, past the 512 given at load.
    ASSERT_EQ(gain->process(left.data(), right.data(), left.size()), Vst3Plugin::Outcome::ok);
    EXPECT_NEAR(left[999], 0.05f, 1e-6);
    EXPECT_NEAR(right[0], -0.025f, 1e-6);
    gain->set_parameter("bypass", Value{true});
    // The buffer already holds 0.05 from the first pass; with bypass on it must come out
    // unchanged.
    ASSERT_EQ(gain->process(left.data(), right.data(), left.size()), Vst3Plugin::Outcome::ok);
    EXPECT_NEAR(left[500], 0.05f, 1e-6);  // passes unchanged
}

TEST(Vst3Host, MonoPluginIsFedTheMeanAndFillsBothChannels) {
    auto invert = load("Tarvio Mono Invert");  // component and controller apart
    EXPECT_EQ(invert->input_channels(), 1);
    EXPECT_EQ(invert->output_channels(), 1);
    EXPECT_EQ(invert->parameter_names(), (std::vector<std::string>{"level"}));
    // The invert plug-in's level reads 1.0 before any write; the host takes this value from the
    // plug-in's state.
    EXPECT_NEAR(std::get<double>(invert->get_parameter("level")), 1.0, 1e-9);  // from its state
    invert->set_parameter("level", Value{0.5});
    std::vector<float> left(64, 0.5f), right(64, 0.1f);
    ASSERT_EQ(invert->process(left.data(), right.data(), 64), Vst3Plugin::Outcome::ok);
    // The mono input is the mean of 0.5 and 0.1, which is 0.3; times level 0.5 and inverted this
    // gives -0.15, written to both channels.
    EXPECT_NEAR(left[10], -0.15f, 1e-6);
    EXPECT_NEAR(right[10], -0.15f, 1e-6);
}

TEST(Vst3Host, RefusalsComeWithReadableTexts) {
    struct Case {
        std::string path;
        std::optional<std::string> name;
        std::string text_part;
    } cases[] = {
        {kEffects, "Tarvio Reverb", "No plug-in named \"Tarvio Reverb\""},
        {test_bundle("TarvioTestFaults"), std::nullopt, "Tarvio Broken Init failed to initialise"},
        {"/nowhere/Amp.component", std::nullopt, "Audio Unit plug-ins can only be loaded on macOS"},
        {"/nowhere/Gone.vst3", std::nullopt,
         "Could not load the plug-in module /nowhere/Gone.vst3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // Each case must throw a runtime_error whose text contains the expected part; a load
            // that returns counts as a failure.
            Vst3PluginLoader::load(c.path, c.name, 48000, 512);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.text_part), std::string::npos) << e.what();
        }
    }
    // The loader itself loads an instrument and reports it through is_instrument; refusing
    // instruments is left to EffectChain::add_vst.
    auto synth = Vst3PluginLoader::load(test_bundle("TarvioTestSynth"), std::nullopt, 48000, 512);
    EXPECT_TRUE(synth->is_instrument());
}

}  // namespace
}  // namespace tarvio
