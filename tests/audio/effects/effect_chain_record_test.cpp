// The chain's record: switch reading, a saved chain that sounds the same when
// loaded, round trips through text, resets, bad numbers and plug-in slots.
#include <charconv>
#include <stdexcept>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/effects/fake_plugin.h"
#include "audio/effects/log_capture.h"
#include "audio/effects/signal.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using namespace test;

// A record with every value written as text, as a project file hands it back.
Record as_text(const Record& record) {
    // Each value becomes text: bools as True or False, integers in decimal, doubles in their
    // shortest form that reads back to the same double, and strings unchanged. A value of any
    // other kind, such as an empty one, becomes empty text.
    Record text;
    for (const auto& [key, value] : record) {
        std::string s;
        if (const auto* b = std::get_if<bool>(&value))
            s = *b ? "True" : "False";
        if (const auto* i = std::get_if<std::int64_t>(&value))
            s = std::to_string(*i);
        if (const auto* d = std::get_if<double>(&value)) {
            char buf[64];
            // std::to_chars with no format gives the shortest round-trip text, so reading it back
            // yields the identical double; 64 characters is more than any double needs.
            s.assign(buf, std::to_chars(buf, buf + sizeof buf, *d).ptr);
        }
        if (const auto* t = std::get_if<std::string>(&value))
            s = *t;
        text.set(key, Value{s});
    }
    return text;
}

TEST(ParseBool, ReadsSwitchesLikeAPresenterWritesThem) {
    // Among these cases, text is true only as TRUE, true, Yes or 1. The words on and enabled,
    // empty text and a leading space all read false, so spaces are not trimmed. Numbers are true
    // when nonzero, 0.5 included, and an empty value is false.
    const std::pair<Value, bool> cases[] = {
        {true, true},
        {false, false},
        {std::string("TRUE"), true},
        {std::string("Yes"), true},
        {std::string("1"), true},
        {std::string("true"), true},
        {std::string("on"), false},
        {std::string("enabled"), false},
        {std::string("0"), false},
        {std::string("no"), false},
        {std::string(""), false},
        {std::string(" true"), false},
        {std::int64_t{0}, false},
        {std::int64_t{2}, true},
        {0.0, false},
        {0.5, true},
        {std::monostate{}, false},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(_parse_bool(value), expected) << testing::PrintToString(value);
}

// Moves every value of the chain away from its default.
void move_every_value(EffectChain& chain) {
    chain.set_reverb_param({{"room_size", 0.81},
                            {"damping", 0.12},
                            {"wet_level", 0.4},
                            {"dry_level", 0.55},
                            {"width", 0.3}});
    chain.set_delay_param({{"delay_seconds", 0.234}, {"feedback", 0.45}, {"mix", 0.6}});
    chain.set_eq_param("low", {{"gain_db", 5}});
    chain.set_eq_param("mid", {{"gain_db", -3}});
    chain.set_eq_param("high", {{"gain_db", 11}});
    chain.set_chorus_param({{"rate_hz", 2.7},
                            {"depth", 0.66},
                            {"centre_delay_ms", 12.5},
                            {"feedback", 0.2},
                            {"mix", 0.1}});
    chain.set_compressor_param(
        {{"threshold_db", -33}, {"ratio", 7.5}, {"attack_ms", 0.1}, {"release_ms", 321}});
    chain.set_limiter_param({{"threshold_db", -4}, {"release_ms", 7}});
    chain.set_gain_param({{"gain_db", -17}});
}

void switch_every_effect(EffectChain& chain, bool on) {
    for (auto name : EffectChain::kEffectNames)
        chain.enable_effect(name, on);
}

// The first frame at which two renders differ, or -1 when none does.
long first_difference(const Stereo& a, const Stereo& b) {
    // Renders of different lengths count as differing at frame 0.
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.left[i] != b.left[i] || a.right[i] != b.right[i])
            return static_cast<long>(i);
    return -1;
}

// A chain saved into a project and loaded back sounds as it did: the same
// signal through the saved chain and through the loaded one gives the same
// samples, whatever the loading chain was set to before.
TEST(EffectChainRecord, ASavedAndLoadedChainSoundsTheSame) {
    struct Case {
        const char* name;
        void (*set_up)(EffectChain&);
    };
    // Captureless lambdas convert to the set_up function pointer. The last case switches every
    // effect on but leaves the master switch off, so the load must carry that switch over.
    const Case cases[] = {
        {"every effect at its defaults",
         [](EffectChain& chain) {
             chain.enabled = true;
             switch_every_effect(chain, true);
         }},
        {"every value moved",
         [](EffectChain& chain) {
             chain.enabled = true;
             switch_every_effect(chain, true);
             move_every_value(chain);
         }},
        {"some effects off",
         [](EffectChain& chain) {
             chain.enabled = true;
             chain.enable_effect("reverb", true);
             chain.enable_effect("compressor", true);
             move_every_value(chain);
         }},
        {"the chain off", [](EffectChain& chain) { switch_every_effect(chain, true); }},
    };
    // Different noise on each side, then silence for the tails.
    Stereo input{noise(kRate, 0.5, 1), noise(kRate, 0.5, 2)};
    // A second of silence after the noise lets the reverb, delay and chorus tails be compared too.
    input.left.resize(2 * kRate, 0.0f);
    input.right.resize(2 * kRate, 0.0f);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectChain saved_chain(kRate);
        c.set_up(saved_chain);
        const Record saved = saved_chain.to_dict();
        const Stereo expected = run(saved_chain, input);

        // Each save is loaded twice: once with typed values and once with every value turned into
        // text.
        for (const Record& handed_back : {saved, as_text(saved)}) {
            EffectChain loaded(kRate);
            loaded.enabled = true;  // set otherwise before the load
            switch_every_effect(loaded, true);
            // These moved values must not survive the load, since the loaded chain still has to
            // sound like the saved one; in the defaults case that means gain and delay time go
            // back to their defaults.
            loaded.set_gain_param({{"gain_db", 6}});
            loaded.set_delay_param({{"delay_seconds", 0.05}});
            loaded.from_dict(handed_back);
            // A result of -1 means every frame of both channels matches exactly, not just within a
            // tolerance.
            EXPECT_EQ(first_difference(run(loaded, input), expected), -1);
        }
    }
}

// Loading a record into a fresh chain and saving again must give back the very same record,
// whether the values arrive typed or as text.
TEST(EffectChainRecord, RoundTripsThroughTextAndTypedValues) {
    EffectChain original(kRate);
    original.enabled = true;
    original.enable_effect("reverb", true);
    original.enable_effect("eq", true);
    original.enable_effect("gain", true);
    original.set_reverb_param({{"room_size", 0.81},
                               {"damping", 0.12},
                               {"wet_level", 0.4},
                               {"dry_level", 0.55},
                               {"width", 0.3}});
    original.set_delay_param({{"delay_seconds", 1.234}, {"feedback", 0.45}, {"mix", 0.6}});
    original.set_eq_param("low", {{"gain_db", 5}});
    original.set_eq_param("mid", {{"gain_db", -3}});
    original.set_eq_param("high", {{"gain_db", 11}});
    original.set_chorus_param({{"rate_hz", 2.7},
                               {"depth", 0.66},
                               {"centre_delay_ms", 12.5},
                               {"feedback", 0.2},
                               {"mix", 0.1}});
    original.set_compressor_param(
        {{"threshold_db", -33}, {"ratio", 7.5}, {"attack_ms", 0.1}, {"release_ms", 321}});
    original.set_limiter_param({{"threshold_db", -4}, {"release_ms", 7}});
    original.set_gain_param({{"gain_db", -17}});
    const Record saved = original.to_dict();

    for (const Record& handed_back : {saved, as_text(saved)}) {
        EffectChain restored(kRate);
        restored.from_dict(handed_back);
        EXPECT_EQ(restored.to_dict(), saved);
        // Switched-off effects add no stage, however far their values were moved.
        EXPECT_EQ(restored.board_size(), 5u);  // three bands, reverb, gain
    }
}

// Only the listed spellings count as on: on and enabled read as off, and an integer 1 switches the
// limiter on.
TEST(EffectChainRecord, ReadsSwitchTexts) {
    EffectChain chain(kRate);
    chain.from_dict({{"enabled", "TRUE"},
                     {"reverb_enabled", "Yes"},
                     {"delay_enabled", "1"},
                     {"eq_enabled", "on"},
                     {"chorus_enabled", "enabled"},
                     {"compressor_enabled", "false"},
                     {"limiter_enabled", Value{std::int64_t{1}}},
                     {"gain_enabled", "no"}});
    EXPECT_TRUE(chain.enabled);
    const std::pair<const char*, bool> expected[] = {
        {"reverb", true},      {"delay", true},   {"eq", false},  {"chorus", false},
        {"compressor", false}, {"limiter", true}, {"gain", false}};
    for (const auto& [name, on] : expected)
        EXPECT_EQ(chain.is_effect_enabled(name), on) << name;
}

// fresh is the record of a chain never touched; an empty record must restore exactly that and
// leave no stage on the board.
TEST(EffectChainRecord, EmptyRecordResetsEverythingAndDropsPlugins) {
    EffectChain chain(kRate);
    const Record fresh = chain.to_dict();
    chain.enabled = true;
    for (auto name : EffectChain::kEffectNames)
        chain.enable_effect(name, true);
    chain.set_reverb_param({{"room_size", 0.9}});
    chain.set_gain_param({{"gain_db", 3}});
    chain._add_slot(
        VstSlot{"/p/a.vst3", "/p/a.vst3", std::nullopt, std::make_shared<FakePlugin>(), true, "A"});
    chain.from_dict(Record{});
    EXPECT_EQ(chain.to_dict(), fresh);
    EXPECT_EQ(chain.board_size(), 0u);
}

// A load is not all or nothing. Reading stops with std::invalid_argument at the first value that
// is not a number; values read before it stay applied, and later ones are never read.
TEST(EffectChainRecord, NumberThatIsNotANumberStopsTheLoad) {
    EffectChain chain(kRate);
    chain.set_delay_param({{"delay_seconds", 1.0}});
    chain._add_slot(
        VstSlot{"/p/a.vst3", "/p/a.vst3", std::nullopt, std::make_shared<FakePlugin>(), true, "A"});
    EXPECT_EQ(chain.board_size(), 1u);
    const Record bad{{"reverb_enabled", "true"},
                     {"reverb_room_size", "0.9"},
                     {"reverb_damping", "soft"},
                     {"delay_seconds", "1.5"}};
    EXPECT_THROW(chain.from_dict(bad), std::invalid_argument);
    EXPECT_TRUE(chain.is_effect_enabled("reverb"));             // read before the bad value
    EXPECT_EQ(chain.get_param("reverb", "room_size"), 0.9);     // read before the bad value
    EXPECT_EQ(chain.get_param("delay", "delay_seconds"), 1.0);  // never reached
    EXPECT_EQ(chain.vst_count(), 0u);                           // slots already dropped
    EXPECT_EQ(chain.board_size(), 1u);                          // board not rebuilt

    // Text for a count and the text nan are both rejected like any other non-number.
    EXPECT_THROW(chain.from_dict({{"vst_count", "two"}}), std::invalid_argument);
    EXPECT_THROW(chain.from_dict({{"gain_gain_db", "nan"}}), std::invalid_argument);
    // Surrounding spaces and a leading plus sign are accepted, so " +0.25 " reads as 0.25.
    EXPECT_NO_THROW(chain.from_dict({{"reverb_room_size", " +0.25 "}, {"vst_count", "0"}}));
    EXPECT_EQ(chain.get_param("reverb", "room_size"), 0.25);
}

// Plug-in slots are written last, as vst_count followed by five keys per slot. Parameters become
// JSON: numeric text such as 0.5 turns into a number, other text stays text, and the integer 3
// comes out as 3.0. The parameter that cannot be read is left out, and a slot whose listing fails
// gets {} and a log line.
TEST(EffectChainRecord, WritesPluginSlotsWithTheirParameters) {
    LogCapture log;
    EffectChain chain(kRate);
    auto first = std::make_shared<FakePlugin>("A");
    first->params = {{"bypass", true},
                     {"drive", 0.25},
                     {"label", std::string("Hall")},
                     {"level", std::string("0.5")},
                     {"mode", Value{std::int64_t{3}}},
                     {"broken", 1.0}};
    first->unreadable = "broken";
    auto second = std::make_shared<FakePlugin>("B");
    second->fail_listing = true;
    chain._add_slot(VstSlot{"/p/a.vst3", "/p/a.vst3", std::nullopt, first, true, "A"});
    // The second slot has its own display name and is switched off, and both must be written.
    chain._add_slot(VstSlot{"/p/b.vst3", "/p/b.vst3", "Second", second, false, "Second"});

    const Record record = chain.to_dict();
    const auto& entries = record.entries();
    // The last 11 entries: the count plus five entries for each of the two slots.
    const std::vector<std::pair<std::string, Value>> tail(entries.end() - 11, entries.end());
    const std::vector<std::pair<std::string, Value>> expected = {
        {"vst_count", Value{std::int64_t{2}}},
        {"vst_0_path", Value{std::string("/p/a.vst3")}},
        {"vst_0_plugin_name", Value{std::string("")}},
        {"vst_0_enabled", Value{true}},
        {"vst_0_name", Value{std::string("A")}},
        {"vst_0_params",
         Value{
             std::string(R"({"bypass":true,"drive":0.25,"label":"Hall","level":0.5,"mode":3.0})")}},
        {"vst_1_path", Value{std::string("/p/b.vst3")}},
        {"vst_1_plugin_name", Value{std::string("Second")}},
        {"vst_1_enabled", Value{false}},
        {"vst_1_name", Value{std::string("Second")}},
        {"vst_1_params", Value{std::string("{}")}},
    };
    EXPECT_EQ(tail, expected);
    EXPECT_NE(log.text().find("Could not iterate parameters for VST slot 1: no parameter list"),
              std::string::npos);
}

// A missing file, a file that is no plug-in and an empty path each leave their slot out, while the
// rest of the record, such as the gain switch, still loads. The first two failures are logged with
// their paths.
TEST(EffectChainRecord, SavedPluginsThatCannotLoadAreSkipped) {
    LogCapture log;
    TempDir dir;
    write_file(dir / "Real.vst3", "not really a plug-in");
    EffectChain chain(kRate);
    chain.from_dict({{"gain_enabled", "True"},
                     {"vst_count", "3"},
                     {"vst_0_path", "/nowhere/Gone.vst3"},
                     {"vst_1_path", Value{(dir / "Real.vst3").string()}},
                     {"vst_1_enabled", "False"},
                     {"vst_2_path", ""}});
    EXPECT_EQ(chain.vst_count(), 0u);
    EXPECT_TRUE(chain.is_effect_enabled("gain"));
    const std::string text = log.text();
    EXPECT_NE(text.find("/nowhere/Gone.vst3"), std::string::npos) << text;
    // The unloadable file is logged at error level with its full path.
    EXPECT_NE(text.find("error - Could not restore VST plugin " + (dir / "Real.vst3").string()),
              std::string::npos)
        << text;
}

// Counts occurrences, overlapping ones included, since each search resumes one character after the
// last match.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// vst_count is capped at 64 slots, and each slot tried logs its missing path. A count over 64
// warns once, a negative count tries no slots and gives no warning, and gain still loads in every
// case.
TEST(EffectChainRecord, SlotCountIsReadUpToALimitWithOneWarning) {
    struct Case {
        const char* vst_count;
        std::size_t slots_tried;
        bool warned;
    };
    // Both ends of the 64-bit range are included: the largest value is capped at 64, and the
    // smallest counts as none.
    const Case cases[] = {
        {"9223372036854775807", 64, true},  {"65", 64, true}, {"64", 64, false}, {"2", 2, false},
        {"-9223372036854775808", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vst_count);
        LogCapture log;
        EffectChain chain(kRate);
        chain.from_dict({{"gain_enabled", "True"}, {"vst_count", c.vst_count}});
        EXPECT_TRUE(chain.is_effect_enabled("gain"));
        EXPECT_EQ(chain.vst_count(), 0u);
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "VST plugin path not found, skipping slot"), c.slots_tried);
        EXPECT_EQ(count_of(text, "plug-in slots; reading the first 64"), c.warned ? 1u : 0u)
            << text;
    }
}

}  // namespace
}  // namespace tarvio
