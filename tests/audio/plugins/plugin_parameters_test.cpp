// The host's parameter helpers without a plug-in: identifier-safe names
// (the keys of saved values) and the latest-value handoff to the render
// thread.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "audio/plugins/parameter_change_queue.h"
#include "audio/plugins/parameter_names.h"

namespace tarvio {
namespace {

TEST(ParameterNames, IdentifierSafeAndUnique) {
    struct Case {
        std::string title, expected;
    } cases[] = {
        {"Gain", "gain"},      {"Gain (dB)", "gain_db"}, {"  Mix / Wet  ", "mix_wet"},
        {"3 Band", "_3_band"}, {"Größe", "gr_e"},        {"---", "param_9"},
        {"", "param_9"},       {"LFO_Rate", "lfo_rate"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParameterNames::identifier_of(c.title, "param_9"), c.expected) << c.title;
    EXPECT_EQ(ParameterNames::unique({"Gain", "gain", "GAIN", "Level"}, {"a", "b", "c", "d"}),
              (std::vector<std::string>{"gain", "gain_2", "gain_3", "level"}));
}

TEST(ParameterChangeQueue, DeliversTheNewestValueOncePerParameter) {
    ParameterChangeQueue queue(3);
    std::vector<std::pair<std::size_t, double>> got;
    auto drain = [&] {
        got.clear();
        queue.drain([&](std::size_t i, double v) { got.emplace_back(i, v); });
    };
    drain();
    EXPECT_TRUE(got.empty());
    queue.set(2, 0.1);
    queue.set(0, 0.5);
    queue.set(2, 0.9);  // replaces 0.1 before the block
    queue.set(7, 1.0);  // no such parameter: ignored
    drain();
    EXPECT_EQ(got, (std::vector<std::pair<std::size_t, double>>{{0, 0.5}, {2, 0.9}}));
    drain();
    EXPECT_TRUE(got.empty());
    for (int i = 0; i < 100000; ++i)  // never fills up, however long nothing drains
        queue.set(1, i / 100000.0);
    drain();
    EXPECT_EQ(got, (std::vector<std::pair<std::size_t, double>>{{1, 99999 / 100000.0}}));
}

}  // namespace
}  // namespace tarvio
