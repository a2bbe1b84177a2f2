// Calls into a credential store that does not answer: the caller gets an
// error instead of waiting, the call is cancelled, and a call left running
// is not queued behind.
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/credentials/credential_call_runner.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using Status = CredentialResult::Status;

// Long enough that only a call that never answers reaches it.
constexpr auto kNeverReached = 60s;

TEST(CredentialCallRunner, GivesTheAnswerOfACallThatAnswers) {
    CredentialCallRunner runner("Test Store", kNeverReached, kNeverReached);
    bool cancelled = false;
    auto result =
        runner.run([] { return CredentialResult::success("user:pw"); }, [&] { cancelled = true; });
    EXPECT_EQ(result.status, Status::ok);
    EXPECT_EQ(result.value, "user:pw");
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(runner.run([] { return CredentialResult::missing(); }, {}).status, Status::not_found);
}

TEST(CredentialCallRunner, CancelsACallThatDoesNotAnswerInTime) {
    CredentialCallRunner runner("Test Store", 50ms, kNeverReached);
    std::promise<void> cancel;
    auto cancelled = cancel.get_future().share();
    auto result = runner.run(
        [cancelled] {
            cancelled.wait();  // an unlock prompt nobody answers, until cancelled
            return CredentialResult::failure("Operation was cancelled");
        },
        [&] { cancel.set_value(); });
    EXPECT_EQ(result.status, Status::error);
    EXPECT_EQ(result.error,
              "the Test Store did not answer within 0.05 seconds; it may be locked and waiting "
              "for an unlock prompt");
    // The cancelled call came back: the next one runs.
    EXPECT_TRUE(runner.run([] { return CredentialResult::success(); }, {}).ok());
}

TEST(CredentialCallRunner, DoesNotQueueBehindACallLeftRunning) {
    struct Case {
        const char* name;
        CredentialCallRunner::Cancel cancel;
    };
    const std::vector<Case> cases = {
        {"cancellation ignored", [] {}},
        {"no cancellation (a prompt left for the user)", {}},
    };
    for (const auto& c : cases) {
        CredentialCallRunner runner("Test Store", 50ms, 50ms);
        std::promise<void> release;
        auto released = release.get_future().share();
        std::promise<void> finished;
        auto stuck = runner.run(
            [released, &finished] {
                released.wait();
                finished.set_value();
                return CredentialResult::success();
            },
            c.cancel);
        EXPECT_EQ(stuck.status, Status::error) << c.name;

        bool ran = false;
        auto next = runner.run(
            [&] {
                ran = true;
                return CredentialResult::success();
            },
            {});
        EXPECT_FALSE(ran) << c.name;
        EXPECT_EQ(next.error, "the Test Store has not answered an earlier request yet") << c.name;

        release.set_value();
        finished.get_future().wait();
        // Once the abandoned call has ended (it is publishing its result now),
        // the runner accepts calls again.
        CredentialResult after;
        for (int i = 0; i < 1000 && !after.ok(); ++i) {
            after = runner.run([] { return CredentialResult::success(); }, {});
            if (!after.ok())
                std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(after.ok()) << c.name << after.error;
    }
}

}  // namespace
}  // namespace tarvio
