// ErrorRepeatLimiter: a burst of identical errors passes once, a different
// error passes at once, and the count of those held back comes with the
// next pass after the interval.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "audio/realtime/error_repeat_limiter.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;

struct Report {
    std::chrono::milliseconds at;  // since the first report
    std::string message;
    bool passes;
    std::size_t repeats;
};

TEST(ErrorRepeatLimiter, PassesEachErrorOnceEveryIntervalAndCountsTheRest) {
    static_assert(ErrorRepeatLimiter::kInterval == 5s);
    const std::string full = "Error during recording: No space left on device";
    const std::vector<Report> reports = {
        {0ms, full, true, 0},
        {50ms, full, false, 0},
        {100ms, full, false, 0},
        {4999ms, full, false, 0},
        {5000ms, full, true, 3},
        {5050ms, full, false, 0},
        {5100ms, "Livestream connection lost.", true, 0},  // a different error at once
        {5150ms, "Livestream connection lost.", false, 0},
        {5200ms, full, true, 0},
        {5250ms, full, false, 0},
        {20000ms, full, true, 1},
        {20001ms, full, false, 0},
    };
    ErrorRepeatLimiter limiter;
    const auto start = ErrorRepeatLimiter::Clock::now();
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto decision = limiter.admit(reports[i].message, start + reports[i].at);
        EXPECT_EQ(decision.pass, reports[i].passes) << "report " << i;
        EXPECT_EQ(decision.repeats, reports[i].repeats) << "report " << i;
    }
    limiter.reset();  // a new recording or stream: the same error passes again
    EXPECT_TRUE(limiter.admit(full, start + 20002ms).pass);
}

}  // namespace
}  // namespace tarvio
