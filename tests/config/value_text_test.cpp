// Text forms of switches, whole and real numbers.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/value_text.h"

namespace tarvio {
namespace {

// Expected texts read back to the same double with no extra digits, whole values get ".0", and
// exponent form starts at 1e16 and below 0.0001, with a sign and at least two exponent digits,
// e.g. "1e-05" and "1e+16".
TEST(ValueText, RealsAreShortestExactWithADigitAfterThePoint) {
    const std::vector<std::pair<double, std::string>> cases = {
        {2.0, "2.0"},
        {0.8, "0.8"},
        {-30.0, "-30.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {48000.0, "48000.0"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {-1.5e-07, "-1.5e-07"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(format_real(value), text);
        // Only finite values are parsed back, because parse_real refuses "inf" and "nan"; -0.0
        // compares equal to 0.0, so its sign is checked only through the formatted text.
        if (std::isfinite(value)) {
            EXPECT_EQ(parse_real(text), value) << text;
        }
    }
}

TEST(ValueText, SwitchesAndWholeNumbers) {
    EXPECT_EQ(format_bool(true), "True");
    EXPECT_EQ(format_bool(false), "False");
    EXPECT_EQ(format_int(-30), "-30");
    // The smallest int64 value has no positive counterpart in int64 and must still be formatted
    // whole.
    EXPECT_EQ(format_int(INT64_MIN), "-9223372036854775808");

    // parse_bool ignores case for the words, accepts 1/yes/true/on and 0/no/false/off, and gives
    // nullopt for anything else.
    for (const char* t : {"1", "yes", "true", "on", "TRUE", "Yes", "oN"})
        EXPECT_EQ(parse_bool(t), true) << t;
    for (const char* t : {"0", "no", "false", "off", "False", "NO", "OFF"})
        EXPECT_EQ(parse_bool(t), false) << t;
    // A trailing space makes "true " unreadable, so parse_bool does no trimming, unlike parse_int
    // and parse_real.
    for (const char* t : {"", "2", "y", "enabled", "true "})
        EXPECT_FALSE(parse_bool(t)) << t;
}

// parse_int trims surrounding spaces and accepts one leading sign, but refuses fractions,
// exponents, trailing letters, doubled signs and values past the int64 range.
TEST(ValueText, ParsingNumbers) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> ints = {
        {"10", 10},    {"-5", -5},  {"+7", 7},   {" 42 ", 42},
        {"", {}},      {"abc", {}}, {"5.0", {}}, {"1e3", {}},
        {"12abc", {}}, {"--1", {}}, {"+-1", {}}, {"99999999999999999999", {}},
    };
    for (const auto& [text, value] : ints)
        EXPECT_EQ(parse_int(text), value) << text;

    // parse_real accepts a leading dot and a sign, but refuses a comma as the decimal point,
    // hexadecimal, "inf", "nan" and values that overflow a double such as 1e999.
    const std::vector<std::pair<std::string, std::optional<double>>> reals = {
        {"2", 2.0},       {"-30", -30.0}, {" 0.8 ", 0.8}, {"+1.5", 1.5}, {".5", 0.5},
        {"1e-05", 1e-05}, {"", {}},       {"abc", {}},    {"1,5", {}},   {"inf", {}},
        {"nan", {}},      {"1e999", {}},  {"0x10", {}},
    };
    for (const auto& [text, value] : reals)
        EXPECT_EQ(parse_real(text), value) << text;
}

}  // namespace
}  // namespace tarvio
