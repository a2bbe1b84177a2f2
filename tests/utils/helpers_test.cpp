// Play-time text forms, recording file names and file-name cleaning.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "utils/helpers.h"

namespace tarvio {
namespace {

TEST(Helpers, FormatTime) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Negative and NaN input show as 0:00, and fractions are cut off, not rounded (59.9 gives
    // 0:59). Hours appear from 3600 s on, unpadded. 1e300 is capped at 1e15 s: 277777777777 h, 46
    // min and 40 s.
    const Case cases[] = {
        {0, "0:00"},
        {-5, "0:00"},
        {59.9, "0:59"},
        {247, "4:07"},
        {3599.99, "59:59"},
        {3600, "1:00:00"},
        {3930, "1:05:30"},
        {43200, "12:00:00"},
        {36000, "10:00:00"},
        {std::nan(""), "0:00"},
        {1e300, "277777777777:46:40"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_time(c.seconds), c.text) << c.seconds;
}

TEST(Helpers, ParseTime) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // Accepted forms are seconds, m:s or h:m:s, with surrounding whitespace trimmed and a minus
    // sign only at the front. Fields past 59 carry over: "1:75" is 60 + 75 = 135. Only the last
    // field may have a fraction, as in "1:02:03.5", which is 3600 + 120 + 3.5 = 3723.5. A plus
    // sign, an exponent, nan, inf, empty fields and four fields are all refused.
    const Case cases[] = {
        {"90", 90},        {"12.5", 12.5}, {"2.5", 2.5},
        {" 1:30 ", 90},    {"-0:30", -30}, {"0:01:05", 65},
        {"1:75", 135},     {"0:0:90", 90}, {"1:02:03.5", 3723.5},
        {"\t4:07\n", 247}, {".5", 0.5},    {"-1:00:00", -3600},
        {"1:2:3:4", {}},   {"abc", {}},    {"", {}},
        {"   ", {}},       {"-", {}},      {"1:", {}},
        {":30", {}},       {"1::30", {}},  {"1.5:30", {}},
        {"1:-30", {}},     {"--30", {}},   {"+30", {}},
        {"nan", {}},       {"inf", {}},    {"1e3", {}},
        {"1.2.3", {}},     {"1:30x", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_time(c.text);
        // ASSERT stops the case before a missing value could be dereferenced.
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << "'" << c.text << "'";
        if (parsed) {
            EXPECT_DOUBLE_EQ(*parsed, *c.seconds) << "'" << c.text << "'";
        }
    }
}

TEST(Helpers, FormattedTimesReadBack) {
    // Whole seconds only: formatting cuts off fractions, so 59.9 would read back as 59.
    for (double seconds : {0.0, 59.0, 61.0, 3599.0, 3600.0, 86399.0, 360000.0}) {
        EXPECT_EQ(parse_time(format_time(seconds)), seconds);
    }
}

TEST(Helpers, SanitizeFilenameReplacesOnlyTheNineCharacters) {
    EXPECT_EQ(sanitize_filename("A/B: C?"), "A_B_ C_");
    EXPECT_EQ(sanitize_filename("<>:\"/\\|?*"), "_________");
    EXPECT_EQ(sanitize_filename(""), "");
    EXPECT_EQ(sanitize_filename("  Morning Show – Ü.1 (live)  "), "  Morning Show – Ü.1 (live)  ");
}

TEST(Helpers, RecordingFilenameCarriesLocalDateAndTime) {
    // The clock is read before and after, so crossing a second boundary during the calls still
    // matches one of the two stamps.
    std::time_t before = std::time(nullptr);
    std::string name = generate_recording_filename();
    std::string custom = generate_recording_filename("mp3", "deck3_Jingles");
    std::time_t after = std::time(nullptr);

    EXPECT_TRUE(std::regex_match(name, std::regex(R"(recording_\d{8}_\d{6}\.wav)"))) << name;
    EXPECT_TRUE(std::regex_match(custom, std::regex(R"(deck3_Jingles_\d{8}_\d{6}\.mp3)")))
        << custom;
    auto stamp = [](std::time_t t) {
        std::tm parts{};
        localtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &parts);
        return std::string(text);
    };
    // Offset 10 skips "recording_", and 15 characters cover the 8-digit date, '_' and the 6-digit
    // time.
    std::string found = name.substr(10, 15);
    EXPECT_TRUE(found == stamp(before) || found == stamp(after)) << found;
}

TEST(Helpers, FfmpegAnswerIsKeptForTheRun) {
    // With PATH pointing nowhere the second call still answers true, so the first answer is kept
    // rather than searched again. PATH is restored before the check so later tests see the real
    // one.
    ASSERT_TRUE(check_ffmpeg()) << "ffmpeg is installed by scripts/bootstrap.sh";
    const char* path = std::getenv("PATH");
    std::string saved = path ? path : "";
    setenv("PATH", "/nonexistent", 1);
    bool again = check_ffmpeg();
    setenv("PATH", saved.c_str(), 1);
    EXPECT_TRUE(again);
}

}  // namespace
}  // namespace tarvio
