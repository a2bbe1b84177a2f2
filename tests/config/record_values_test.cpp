// Record values as the project files hand them over: typed or as text.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/record_values.h"

namespace tarvio {
namespace {

// Each case feeds one stored Value through all four readers: record_text and record_switch give an
// answer for every case, while record_real and record_int either give a number or throw
// std::invalid_argument when the value cannot be read as that kind.
TEST(RecordValues, ReadTypedValuesAndTextsAlike) {
    struct Case {
        Value value;
        std::optional<double> real;         // nothing: not a number
        std::optional<std::int64_t> whole;  // nothing: not a whole number
        // Expected record_switch result: in these cases the nonzero typed values and the text
        // "TRUE" read as on, while texts such as "yes", "0.8" or "nan" and the empty Value read as
        // off.
        bool on;
        // Expected record_text result: stored texts come back unchanged, surrounding spaces
        // included, while typed values get their own text form, e.g. true as "True", 3 as "3" and
        // an empty Value as "None".
        std::string text;
    };
    // Texts read as numbers after trimming, so " -30 " is both real and whole, but "10.0" is real
    // only, and a typed whole number 3 also reads as the real 3.0.
    const std::vector<Case> cases = {
        {Value{std::string("0.8")}, 0.8, std::nullopt, false, "0.8"},
        {Value{std::string(" -30 ")}, -30.0, -30, false, " -30 "},
        {Value{std::string("TRUE")}, std::nullopt, std::nullopt, true, "TRUE"},
        {Value{std::string("yes")}, std::nullopt, std::nullopt, false, "yes"},
        {Value{std::string("nan")}, std::nullopt, std::nullopt, false, "nan"},
        {Value{std::string("10.0")}, 10.0, std::nullopt, false, "10.0"},
        {Value{true}, std::nullopt, std::nullopt, true, "True"},
        {Value{std::int64_t{3}}, 3.0, 3, true, "3"},
        {Value{1e-05}, 1e-05, std::nullopt, true, "1e-05"},
        {Value{}, std::nullopt, std::nullopt, false, "None"},
    };
    for (const auto& c : cases) {
        Record record{{"k", c.value}};
        // The expected text labels each iteration, so a failure names the case it came from.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(record_text(record, "k"), c.text);
        EXPECT_EQ(record_switch(record, "k"), c.on);
        // Both sides are std::optional, so the comparison checks that a value is present as well
        // as what it is.
        if (c.real)
            EXPECT_EQ(record_real(record, "k"), c.real);
        else
            EXPECT_THROW(record_real(record, "k"), std::invalid_argument);
        if (c.whole)
            EXPECT_EQ(record_int(record, "k"), c.whole);
        else
            EXPECT_THROW(record_int(record, "k"), std::invalid_argument);
    }
    // A missing key gives nullopt from every reader instead of throwing, which keeps "absent"
    // apart from "present but unreadable".
    Record empty;
    EXPECT_EQ(record_text(empty, "k"), std::nullopt);
    EXPECT_EQ(record_real(empty, "k"), std::nullopt);
    EXPECT_EQ(record_int(empty, "k"), std::nullopt);
    EXPECT_EQ(record_switch(empty, "k"), std::nullopt);
}

// set stores plain C++ values as Value kinds: int and std::size_t both become std::int64_t, and a
// string literal becomes std::string, so the record must equal one built from explicit Values.
TEST(RecordValues, SettingKeepsTheKindOfEveryValue) {
    Record record;
    record.set("on", true);
    record.set("real", 0.25);
    record.set("whole", 3);
    record.set("size", std::size_t{4});
    record.set("text", "x");
    EXPECT_EQ(record, (Record{{"on", Value{true}},
                              {"real", Value{0.25}},
                              {"whole", Value{std::int64_t{3}}},
                              {"size", Value{std::int64_t{4}}},
                              {"text", Value{std::string("x")}}}));
}

}  // namespace
}  // namespace tarvio
