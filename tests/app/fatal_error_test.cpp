// The last-resort error handler: what it says about an exception nobody
// caught, and where it says it.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/fatal_error.h"
#include "support/log_capture.h"

namespace tarvio {
namespace {

struct Silent : std::exception {
    const char* what() const noexcept override { return ""; }
};

TEST(FatalError, DescribesWhateverWasThrown) {
    struct Case {
        const char* name;
        void (*thrower)();
        std::string expected;  // empty: any non-empty text
    };
    const std::vector<Case> cases = {
        {"std::exception", [] { throw std::runtime_error("buffer size out of range"); },
         "buffer size out of range"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"text", [] { throw "plain text"; }, "plain text"},
        {"string", [] { throw std::string("a string"); }, "a string"},
        {"number", [] { throw 42; }, "unknown error"},
        {"empty what()", [] { throw Silent(); }, ""},
    };
    for (const auto& c : cases) {
        std::string described;
        try {
            c.thrower();
        } catch (...) {
            described = describe_current_exception();
        }
        if (c.expected.empty())
            EXPECT_FALSE(described.empty()) << c.name;
        else
            EXPECT_EQ(described, c.expected) << c.name;
    }
}

TEST(FatalError, TheReportReachesTheLogAndStandardError) {
    test::LogCapture log{"main"};
    testing::internal::CaptureStderr();
    report_fatal_error("sample rate out of range", false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("tarvio: unhandled error, the program ends: sample rate out of range"),
              std::string::npos)
        << err;
    const auto critical = log.texts("CRITICAL");
    ASSERT_EQ(critical.size(), 1u) << err;
    EXPECT_EQ(critical[0], "Unhandled error, the program ends: sample rate out of range");
}

}  // namespace
}  // namespace tarvio
