// The parameter panel's slider scale: starting positions, the value at a
// position and its text, for ranges that end at zero, missing ends, a
// range of zero width and values that are missing or not numbers.
#include "gui/effects/plugin_parameter_scale.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

TEST(PluginParameterScale, StartingPositions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> minimum, maximum;
        Value value;
        int position;
    };
    const Case cases[] = {
        {-60.0, 0.0, Value{-20.0}, 666},  // truncated, not rounded
        {-60.0, 0.0, Value{-60.0}, 0},
        {-60.0, 0.0, Value{0.0}, 1000},
        {-60.0, 0.0, Value{12.0}, 1000},  // kept within the slider
        {-60.0, 0.0, Value{-90.0}, 0},
        {-60.0, 0.0, Value{nan}, 0},  // the minimum stands in
        {-60.0, 0.0, Value{}, 0},
        {-60.0, 0.0, Value{std::string("loud")}, 0},
        {-60.0, 0.0, Value{inf}, 1000},
        {-60.0, 0.0, Value{-inf}, 0},
        {std::nullopt, std::nullopt, Value{0.25}, 250},  // 0 to 1
        {5.0, 5.0, Value{5.5}, 500},                     // zero width counts as 1
        {0.0, 100.0, Value{std::int64_t{42}}, 420},
    };
    for (const Case& c : cases) {
        const PluginParameterScale scale(c.minimum, c.maximum, "");
        EXPECT_EQ(scale.position_of(c.value), c.position)
            << c.minimum.value_or(-1) << ".." << c.maximum.value_or(-1);
    }
}

TEST(PluginParameterScale, ValueAndTextAtAPosition) {
    const PluginParameterScale decibels(-60.0, 0.0, "dB");
    EXPECT_DOUBLE_EQ(decibels.value_at(666), -20.04);
    EXPECT_EQ(decibels.text_at(666), "-20 dB");
    EXPECT_EQ(decibels.text_at(0), "-60 dB");
    EXPECT_EQ(decibels.text_at(1000), "0 dB");
    EXPECT_DOUBLE_EQ(decibels.value_at(1000), 0.0);

    const PluginParameterScale plain(0.0, 20000.0, "");
    EXPECT_EQ(plain.text_at(1), "20");
    EXPECT_EQ(plain.text_at(617), "1.23e+04");  // three significant digits, as %.3g
}

}  // namespace
}  // namespace tarvio
