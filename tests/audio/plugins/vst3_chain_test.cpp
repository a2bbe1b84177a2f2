// An effect chain with real VST3 plug-ins: add_vst and its refusals, the
// slot operations, parameters by name, sound measured through the chain,
// misbehaving plug-ins taken off the audio, and a project saved and opened
// again with two plug-ins and their values.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio/effects/effect_chain.h"
#include "audio/mixer/plugin_fault_collector.h"
#include "audio/mixer_fixture.h"
#include "audio/project/mixer_project.h"
#include "config/project_manager.h"
#include "audio/effects/log_capture.h"
#include "audio/effects/signal.h"
#include "support/temp_dir.h"
#include "audio/plugins/test_bundles.h"

namespace tarvio {
namespace {

namespace fs = std::filesystem;
using test::both;
using test::energy;
using test::kRate;
using test::LogCapture;
using test::peak_db;
using test::run;
using test::sine;
using test::test_bundle;

const std::string kEffects = test_bundle("TarvioTestEffects");
const std::string kSynth = test_bundle("TarvioTestSynth");
const std::string kFaults = test_bundle("TarvioTestFaults");

std::vector<std::string> slot_names(const EffectChain& chain) {
    std::vector<std::string> names;
    for (const auto& slot : chain.vst_slots())
        names.push_back(slot.name);
    return names;
}

const ParameterDescriptor* find(
    const std::vector<std::pair<std::string, ParameterDescriptor>>& params,
    const std::string& name) {
    for (const auto& [n, d] : params)
        if (n == name)
            return &d;
    return nullptr;
}

TEST(Vst3Chain, GainIsAppliedInDecibelsAndToneChangesTheSound) {
    EffectChain chain(kRate);
    chain.enabled = true;
    ASSERT_EQ(chain.add_vst(kEffects), std::nullopt);
    ASSERT_EQ(slot_names(chain), (std::vector<std::string>{"Tarvio Gain"}));
    const auto tone = both(sine(1000.0, 0.5, std::size_t{24000}));
    // The dry level is measured over samples 12000 to 24000, the second half of the tone, so the
    // gain comparisons below use the same window on the same input.
    const double dry = peak_db(tone.left, 12000, 24000);

    // Gain is set in decibels, so -6.0 must lower the measured peak by 6 dB on both channels to
    // within 0.01 dB.
    chain.set_vst_param(0, "gain", Value{-6.0});
    auto out = run(chain, tone, 512);
    EXPECT_NEAR(peak_db(out.left, 12000, 24000) - dry, -6.0, 0.01);
    EXPECT_NEAR(peak_db(out.right, 12000, 24000) - dry, -6.0, 0.01);

    // With bypass on, the same tone must come back at its dry level while the gain stays at -6 dB.
    chain.set_vst_param(0, "bypass", Value{1.0});  // as the effects dialog sends it
    out = run(chain, tone, 512);
    EXPECT_NEAR(peak_db(out.left, 12000, 24000) - dry, 0.0, 0.01);

    // Bypass is cleared and gain returned to 0 dB so that only the tone setting differs between
    // the two runs that follow.
    chain.set_vst_param(0, "bypass", Value{0.0});
    chain.set_vst_param(0, "gain", Value{0.0});
    const auto bright = both(sine(8000.0, 0.5, std::size_t{24000}));
    chain.set_vst_param(0, "tone", Value{std::string("Low")});
    const double low = energy(run(chain, bright, 512).left, 12000, 24000);
    chain.set_vst_param(0, "tone", Value{std::string("High")});
    const double high = energy(run(chain, bright, 512).left, 12000, 24000);
    // The 8 kHz tone must lose most of its energy on the Low setting: under a tenth of what High
    // lets through over the same window.
    EXPECT_LT(low, 0.1 * high);
}

TEST(Vst3Chain, TwoEffectsInOneFileChosenByName) {
    // get_plugin_names lists every audio effect class in the bundle in the order the module gives
    // them.
    EXPECT_EQ(EffectChain::get_plugin_names(kEffects),
              (std::vector<std::string>{"Tarvio Gain", "Tarvio Mono Invert"}));
    EffectChain chain(kRate);
    chain.enabled = true;
    // A name picks one class from a module that holds several; adding the same name twice gives
    // two slots.
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Mono Invert")), std::nullopt);
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Gain")), std::nullopt);
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Gain")), std::nullopt);  // again
    const auto slots = chain.vst_slots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].name, "Tarvio Mono Invert");
    EXPECT_EQ(slots[0].plugin_name, std::optional<std::string>("Tarvio Mono Invert"));
    EXPECT_EQ(slots[0].path, kEffects);
    // Both path and load_path must equal the bundle path given to add_vst.
    EXPECT_EQ(slots[0].load_path, kEffects);      // Linux: the host loads the bundle
    EXPECT_NE(slots[1].plugin, slots[2].plugin);  // each addition its own instance
    // Slot 1 is the first gain, so slot 2 keeps the default gain of 0 dB and passes its input
    // unchanged.
    chain.set_vst_param(1, "gain", Value{-6.0});  // only the first gain
    std::vector<float> block(2 * 256, 0.5f);
    chain.process(block.data(), 256);
    // Index 100 is a left sample of the interleaved block. The 0.5 input is inverted to -0.5, then
    // scaled by 10^(-6/20) ≈ 0.501187 once, giving about -0.2506.
    EXPECT_NEAR(block[100], -0.5f * 0.501187f, 1e-5);  // inverted, then -6 dB once
}

TEST(Vst3Chain, GetPluginNamesIsEmptyForWhatItCannotList) {
    test::TempDir dir;
    test::write_file(dir / "Fake.vst3", "not a library");
    test::write_file(dir / "Amp.component", "x");
    // A file that is not a library, an Audio Unit name, a path that does not exist and the empty
    // string must all give an empty list rather than throw.
    for (const std::string& path : {(dir / "Fake.vst3").string(), (dir / "Amp.component").string(),
                                    std::string("/nowhere/Gone.vst3"), std::string()})
        EXPECT_TRUE(EffectChain::get_plugin_names(path).empty()) << path;
}

TEST(Vst3Chain, AddVstRefusals) {
    LogCapture log;
    test::TempDir dir;
    test::write_file(dir / "notes.txt", "x");
    test::write_file(dir / "Amp.component", "x");
    struct Case {
        std::string path;
        std::optional<std::string> name;
        std::string expected;  // exact text, or a part of it when ending in "..."
    } cases[] = {
        {(dir / "missing.vst3").string(), std::nullopt,
         "Plugin path not found: " + (dir / "missing.vst3").string()},
        {(dir / "notes.txt").string(), std::nullopt,
         "Unsupported plugin path. Choose a .vst3/.component file or bundle."},
        {kSynth, std::nullopt,
         "Instrument plugins are not supported in effect chains: Tarvio Test Synth"},
        {kSynth, std::string("Tarvio Test Synth"),
         "Instrument plugins are not supported in effect chains: Tarvio Test Synth"},
        {kFaults, std::nullopt, "The plug-in Tarvio Broken Init failed to initialise"},
        {(dir / "Amp.component").string(), std::nullopt,
         "Audio Unit plug-ins can only be loaded on macOS: " + (dir / "Amp.component").string()},
        {kEffects, std::string("Nothing"),
         "No plug-in named \"Nothing\" in " + kEffects +
             " (it holds: Tarvio Gain, Tarvio Mono Invert)"},
    };
    // One chain serves every case, so each refusal must leave it without a slot; the count is
    // checked after the loop.
    EffectChain chain(kRate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // add_vst returns nothing on success and the refusal text on failure, compared here in
        // full.
        EXPECT_EQ(chain.add_vst(c.path, c.name), std::optional<std::string>(c.expected));
    }
    EXPECT_EQ(chain.vst_count(), 0u);
    const std::string text = log.text();
    // The failed start-up must also reach the log, with the bundle path before the plug-in's own
    // text.
    EXPECT_NE(text.find("error - Failed to load VST plugin " + kFaults +
                        ": The plug-in Tarvio Broken Init failed to initialise"),
              std::string::npos)
        << text;
}

TEST(Vst3Chain, HomeDirectoryIsSpelledOutInTheStoredPath) {
    test::TempDir home;
    // The fake home holds only a directory link to the effects bundle, so "~/Echo.vst3" resolves
    // only if the tilde is expanded.
    fs::create_directory_symlink(kEffects, home / "Echo.vst3");
    const std::string old_home = std::getenv("HOME");
    // HOME is swapped only around add_vst and put back before any assertion, so a failing ASSERT
    // cannot leave the process with the temporary home.
    setenv("HOME", home.path().c_str(), 1);
    EffectChain chain(kRate);
    const auto error = chain.add_vst("~/Echo.vst3");
    setenv("HOME", old_home.c_str(), 1);
    ASSERT_EQ(error, std::nullopt);
    // The stored path is the expanded link path, not "~/Echo.vst3" and not the link's target.
    EXPECT_EQ(chain.vst_slots()[0].path, (home / "Echo.vst3").string());
    EXPECT_EQ(chain.vst_slots()[0].name, "Tarvio Gain");
    // The saved record must hold the same expanded path under vst_0_path; an absent key gives ""
    // and fails the comparison.
    EXPECT_EQ(chain.to_dict().find("vst_0_path")
                  ? std::get<std::string>(*chain.to_dict().find("vst_0_path"))
                  : "",
              (home / "Echo.vst3").string());
}

TEST(Vst3Chain, MoveRemoveAndEnableStayInsideTheList) {
    EffectChain chain(kRate);
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Gain")), std::nullopt);
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Mono Invert")), std::nullopt);
    using Names = std::vector<std::string>;
    const Names start{"Tarvio Gain", "Tarvio Mono Invert"};
    const Names swapped{"Tarvio Mono Invert", "Tarvio Gain"};

    // Moves past either end, from a slot that does not exist, or with a step other than -1 or +1
    // must all leave the order unchanged.
    chain.move_vst(0, -1);  // first slot up
    EXPECT_EQ(slot_names(chain), start);
    chain.move_vst(1, +1);  // last slot down
    EXPECT_EQ(slot_names(chain), start);
    chain.move_vst(5, -1);
    chain.move_vst(0, 2);  // not a direction
    EXPECT_EQ(slot_names(chain), start);
    // A valid move swaps the slot with its neighbour, and the reverse move restores the start.
    chain.move_vst(0, +1);
    EXPECT_EQ(slot_names(chain), swapped);
    chain.move_vst(1, -1);
    EXPECT_EQ(slot_names(chain), start);

    // board_size follows the enabled slots: switching slot 1 off drops it to 1, and switching it
    // on again brings it back to 2.
    EXPECT_EQ(chain.board_size(), 2u);
    chain.enable_vst(1, false);
    EXPECT_FALSE(chain.vst_slots()[1].enabled);
    EXPECT_EQ(chain.board_size(), 1u);
    // An index past the end is ignored by enable_vst, and remove_vst(5) is ignored in the same
    // way.
    chain.enable_vst(7, false);
    chain.enable_vst(1, true);
    EXPECT_EQ(chain.board_size(), 2u);

    chain.remove_vst(5);
    EXPECT_EQ(slot_names(chain), start);
    // Removing slot 0 shifts the invert into place 0 and leaves one slot on the board.
    chain.remove_vst(0);
    EXPECT_EQ(slot_names(chain), (Names{"Tarvio Mono Invert"}));
    EXPECT_EQ(chain.board_size(), 1u);
}

TEST(Vst3Chain, ParametersReadAndWrittenByName) {
    LogCapture log;
    EffectChain chain(kRate);
    ASSERT_EQ(chain.add_vst(kEffects), std::nullopt);
    chain.set_vst_param(0, "gain", Value{-12.0});
    chain.set_vst_param(0, "tone", Value{std::string("High")});
    // Refused values leave the parameter as it was, so gain stays at -12 dB; the refusal goes to
    // the log instead of being thrown to the caller.
    chain.set_vst_param(0, "gain", Value{100.0});  // refused: out of range
    chain.set_vst_param(0, "volume", Value{1.0});  // refused: no such parameter
    // A write to a slot that does not exist does nothing and logs nothing that this test checks.
    chain.set_vst_param(3, "gain", Value{1.0});    // no such slot: nothing

    const auto params = chain.get_vst_parameters(0);
    // Parameters come back in the plug-in's own order (gain, bypass, tone), each with a typed
    // value: a double for gain, a label for tone and a bool for bypass.
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].first, "gain");
    EXPECT_NEAR(std::get<double>(find(params, "gain")->value), -12.0, 1e-9);
    EXPECT_EQ(find(params, "tone")->value, Value{std::string("High")});
    EXPECT_EQ(find(params, "bypass")->value, Value{false});
    // An index past the end gives an empty list.
    EXPECT_TRUE(chain.get_vst_parameters(1).empty());

    const std::string text = log.text();
    // Each log line names the slot index, the parameter, the value that was tried and the reason
    // it was refused.
    EXPECT_NE(text.find("VST param error [0].gain=100: 100 is outside -60 to 24"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("VST param error [0].volume=1: no parameter named volume"),
              std::string::npos)
        << text;
}

TEST(Vst3Chain, MisbehavingPluginIsTakenOffTheAudio) {
    struct Case {
        const char* fault;
        // Throw trips after one bad block, Error and NaN after three and Slow after four; the loop
        // runs one more block than this to show the stage stays off afterwards.
        int blocks;  // blocks run, enough to trip the watch
        const char* reason;
    } cases[] = {
        {"Error", 3, "its processing reported errors"},
        {"NaN", 3, "it produced samples that are not numbers"},
        {"Throw", 1, "it failed with an exception"},
        {"Slow", 4, "it took far longer than the audio blocks allow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        LogCapture log;
        EffectChain chain(kRate);
        chain.enabled = true;
        ASSERT_EQ(chain.add_vst(kFaults, std::string("Tarvio Faulty")), std::nullopt);
        ASSERT_EQ(chain.add_vst(kEffects), std::nullopt);
        // The gain at -6 dB after the faulty stage lets the output show whether the block passed
        // through that stage unchanged.
        chain.set_vst_param(1, "gain", Value{-6.0});
        // Before any processing there is nothing to collect, so every message later comes from the
        // injected fault.
        EXPECT_TRUE(chain.collect_plugin_faults().empty());
        chain.set_vst_param(0, "fault", Value{std::string(c.fault)});

        const auto input = test::noise(256, 0.5, 3);
        std::vector<float> block(512);
        // The block is refilled from the input each time because process works in place on the
        // interleaved buffer.
        for (int b = 0; b < c.blocks + 1; ++b) {
            for (std::size_t i = 0; i < 256; ++i)
                block[2 * i] = block[2 * i + 1] = input[i];
            chain.process(block.data(), 256);
            // Each block, including the ones that fault, must come out as the dry input times
            // 0.501187 (-6 dB), so a faulting stage never reaches the output.
            for (std::size_t i = 0; i < 256; ++i)  // the faulty stage passes the block dry
                ASSERT_NEAR(block[2 * i], input[i] * 0.501187f, 1e-5) << "block " << b;
        }
        // Exactly one message must be waiting, naming the plug-in and the reason for its fault
        // kind.
        const auto texts = chain.collect_plugin_faults();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], std::string("The plug-in Tarvio Faulty was switched off because ") +
                                c.reason + ".");
        // Only the faulty slot is switched off; the gain after it stays on and alone on the board.
        EXPECT_FALSE(chain.vst_slots()[0].enabled);
        EXPECT_TRUE(chain.vst_slots()[1].enabled);
        EXPECT_EQ(chain.board_size(), 1u);
        EXPECT_TRUE(chain.collect_plugin_faults().empty());  // told once
        const std::string text = log.text();
        EXPECT_NE(text.find(std::string("VST plugin Tarvio Faulty bypassed: ") + c.reason),
                  std::string::npos)
            << text;

        // Mended and switched on again, it gets another chance.
        chain.set_vst_param(0, "fault", Value{std::string("None")});
        // After the fault is set to None and the slot is switched on again, four blocks, the
        // longest trip count above, must pass without a new message.
        chain.enable_vst(0, true);
        for (int b = 0; b < 4; ++b)
            chain.process(block.data(), 256);
        EXPECT_TRUE(chain.collect_plugin_faults().empty());
        EXPECT_TRUE(chain.vst_slots()[0].enabled);
    }
}

TEST(Vst3Chain, OneBadBlockIsForgiven) {
    EffectChain chain(kRate);
    chain.enabled = true;
    ASSERT_EQ(chain.add_vst(kFaults, std::string("Tarvio Faulty")), std::nullopt);
    std::vector<float> block(512, 0.25f);
    // Each round gives two Error blocks and then a clean one. Six errors in all never trip the
    // watch, so a clean block must reset the count kept by the three-block trip.
    for (int round = 0; round < 3; ++round) {
        chain.set_vst_param(0, "fault", Value{std::string("Error")});
        chain.process(block.data(), 256);
        chain.process(block.data(), 256);
        chain.set_vst_param(0, "fault", Value{std::string("None")});
        chain.process(block.data(), 256);
    }
    EXPECT_TRUE(chain.collect_plugin_faults().empty());
    // The block still holds its 0.25 input, so the faulty plug-in passes audio unchanged while its
    // fault is None or Error.
    EXPECT_EQ(block[0], 0.25f);
}

class Vst3Project : public test::MixerFixture {};

TEST_F(Vst3Project, TwoPluginsAndTheirValuesSurviveSaveAndOpen) {
    give_audio(0, constant(4800, 0.1f));  // a project keeps the chains of loaded decks
    EffectChain& chain = *mixer.get_deck(0)->effects;
    chain.enabled = true;
    // Slot 0 is the invert, chosen by name; slot 1 is added without a name and gets the module's
    // first class, Tarvio Gain.
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Mono Invert")), std::nullopt);
    ASSERT_EQ(chain.add_vst(kEffects), std::nullopt);
    chain.set_vst_param(0, "level", Value{0.25});
    chain.set_vst_param(1, "gain", Value{-6.0});
    chain.set_vst_param(1, "tone", Value{std::string("High")});
    // Slot 1 is switched off before saving, so both its enabled flag and its values must survive
    // while it is off.
    chain.enable_vst(1, false);
    const Record record = chain.to_dict();
    // The parameters of a slot are saved as one JSON text under vst_N_params, holding all three
    // values with bypass as a JSON bool.
    const auto params = nlohmann::json::parse(std::get<std::string>(*record.find("vst_1_params")));
    ASSERT_EQ(params.size(), 3u);
    EXPECT_NEAR(params["gain"].get<double>(), -6.0, 1e-9);
    EXPECT_EQ(params["bypass"], false);
    EXPECT_EQ(params["tone"], "High");
    EXPECT_EQ(std::get<std::string>(*record.find("vst_0_plugin_name")), "Tarvio Mono Invert");
    // A slot added without a plug-in name is saved with an empty name, which on loading picks the
    // module's first class again.
    EXPECT_EQ(std::get<std::string>(*record.find("vst_1_plugin_name")), "");

    const fs::path file = dir / "show.tvpj";
    ProjectManager::save_project(file, MixerProject::get_project_data(mixer));
    // from_dict with an empty record clears every slot, so the checks after loading see only what
    // the file brought back.
    chain.from_dict({});  // the deck forgets its plug-ins
    ASSERT_EQ(chain.vst_count(), 0u);
    MixerProject::load_project_data(mixer, ProjectManager::load_project(file));
    // The restored slot that was switched off is not on the board, though it is in the slot list.
    EXPECT_EQ(chain.board_size(), 1u);  // the switched-off slot never joined the board

    const auto slots = chain.vst_slots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].name, "Tarvio Mono Invert");
    EXPECT_TRUE(slots[0].enabled);
    EXPECT_EQ(slots[1].name, "Tarvio Gain");
    EXPECT_FALSE(slots[1].enabled);
    EXPECT_NEAR(std::get<double>(find(chain.get_vst_parameters(0), "level")->value), 0.25, 1e-9);
    EXPECT_NEAR(std::get<double>(find(chain.get_vst_parameters(1), "gain")->value), -6.0, 1e-9);
    EXPECT_EQ(find(chain.get_vst_parameters(1), "tone")->value, Value{std::string("High")});

    // The restored values are the ones the processing runs with: level
    // 0.25 inverted, then the first sample of a high-pass at -6 dB.
    chain.enable_vst(1, true);
    std::vector<float> block(2 * 256, 0.4f);
    chain.process(block.data(), 256);
    // a is the coefficient of a one-pole filter at 1000 Hz for 48000 samples a second;
    // 2π·1000/48000 ≈ 0.1309, so a ≈ 0.1227 and 1 - a ≈ 0.8773.
    const double a = 1.0 - std::exp(-2.0 * M_PI * 1000.0 / 48000.0);
    // The 0.4 input times level 0.25, inverted, is -0.1; times 0.8773 and 10^(-6/20) ≈ 0.5012 it
    // gives about -0.04397, the same on both channels.
    const double expected = -0.4 * 0.25 * (1.0 - a) * std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(block[0], expected, 1e-5);
    EXPECT_NEAR(block[1], expected, 1e-5);
}

TEST_F(Vst3Project, ASlotThatCannotBeRestoredIsSkipped) {
    LogCapture log;
    test::TempDir gone;
    fs::create_directory_symlink(kEffects, gone / "Moved.vst3");
    EffectChain& chain = *mixer.get_deck(1)->effects;
    ASSERT_EQ(chain.add_vst(kEffects), std::nullopt);
    // The middle slot is loaded through a link that is deleted before restoring, so only that
    // slot's bundle is gone when from_dict runs.
    ASSERT_EQ(chain.add_vst((gone / "Moved.vst3").string()), std::nullopt);
    ASSERT_EQ(chain.add_vst(kEffects, std::string("Tarvio Mono Invert")), std::nullopt);
    const Record saved = chain.to_dict();
    fs::remove(gone / "Moved.vst3");
    // from_dict skips the slot it cannot load, keeps the others in their saved order and writes
    // the missing path to the log.
    chain.from_dict(saved);
    EXPECT_EQ(slot_names(chain), (std::vector<std::string>{"Tarvio Gain", "Tarvio Mono Invert"}));
    // The re-saved record counts only the two slots that loaded.
    EXPECT_EQ(std::get<std::int64_t>(*chain.to_dict().find("vst_count")), 2);
    EXPECT_NE(log.text().find("Moved.vst3"), std::string::npos);
}

TEST_F(Vst3Project, FaultsOfEveryChainAreCollectedWithTheirPlace) {
    const std::string faulty = "Tarvio Faulty";
    ASSERT_EQ(mixer.get_deck(2)->effects->add_vst(kFaults, faulty), std::nullopt);
    ASSERT_EQ(mixer.master_effects().add_vst(kFaults, faulty), std::nullopt);
    // Deck index 2 and the master each get one Throw fault, which trips on the first block.
    for (EffectChain* chain : {mixer.get_deck(2)->effects.get(), &mixer.master_effects()}) {
        chain->enabled = true;
        chain->set_vst_param(0, "fault", Value{std::string("Throw")});
        std::vector<float> block(512, 0.1f);
        chain->process(block.data(), 256);
    }
    PluginFaultCollector collector(mixer);
    const std::string tail =
        "The plug-in Tarvio Faulty was switched off because it failed with an exception.";
    // The collector prefixes each message with its place, "Deck 3" for index 2 and "Master" for
    // the master chain, with the deck first; a second collect finds nothing left.
    EXPECT_EQ(collector.collect(),
              (std::vector<std::string>{"Deck 3: " + tail, "Master: " + tail}));
    EXPECT_TRUE(collector.collect().empty());
}

}  // namespace
}  // namespace tarvio
