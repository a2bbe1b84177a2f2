// SleepTimer on a clock the test moves, with the window's timer, status
// field, speech, transport and close request recorded, and the shutdown
// command replaced by a fake on the search path.
#include "gui/sleep_timer.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_program.h"
#include "support/scripted_prompts.h"
#include "support/temp_dir.h"

namespace tarvio::test {
namespace {

class SleepTimerTest : public testing::Test {
  protected:
    // Each callback records into the fixture's lists, so tests compare the exact sequence of calls
    // the timer made.
    SleepTimer::Callbacks callbacks() {
        SleepTimer::Callbacks result;
        // The interval is logged in milliseconds, so a 2-minute timer shows up as "start 120000".
        result.start_timer = [this](int ms) { events.push_back("start " + std::to_string(ms)); };
        result.stop_timer = [this] { events.push_back("stop"); };
        result.status = [this](const std::string& text) { statuses.push_back(text); };
        result.speak = [this](const std::string& text) { spoken.push_back(text); };
        result.stop_all = [this] { events.push_back("stop all decks"); };
        result.request_close = [this] { events.push_back("close"); };
        return result;
    }

    // The timer reads this value through the clock lambda given to it below, so a test moves time
    // by adding to now.
    double now = 1000.0;
    std::vector<std::string> events;
    std::vector<std::string> statuses;
    std::vector<std::string> spoken;
    ScriptedPrompts prompts;
    // prompts is declared before timer because the constructor takes it by reference, and members
    // are built in declaration order; the lambdas capture this and read the lists only when
    // called.
    SleepTimer timer{prompts, nullptr, callbacks(), [this] { return now; }};
    TempDir dir{"tarvio-sleep"};
};

TEST_F(SleepTimerTest, StartReplaceAndCancel) {
    EXPECT_EQ(timer.remaining_seconds(), std::nullopt);

    timer.start(SleepTimerConfig(2, SleepTimerConfig::ACTION_STOP_ALL));
    now += 30.0;
    // 2 minutes is 120 s; 30 s later, 90 s remain.
    EXPECT_EQ(timer.remaining_seconds(), std::optional<double>(90.0));
    now += 500.0;
    // After 530 s in total, 410 s past expiry, the remaining time stays at 0 rather than going
    // negative.
    EXPECT_EQ(timer.remaining_seconds(), std::optional<double>(0.0));

    // The new minutes count from the replacement on.
    timer.start(SleepTimerConfig(1440, SleepTimerConfig::ACTION_SHUTDOWN));
    now += 60.0;
    // 1440 minutes is 86400 s; 60 s after the restart, 86340 s (1439 × 60) remain, not a figure
    // counted from the first start.
    EXPECT_EQ(timer.remaining_seconds(), std::optional<double>(1439 * 60.0));
    EXPECT_EQ(timer.config(), SleepTimerConfig(1440, SleepTimerConfig::ACTION_SHUTDOWN));

    timer.cancel();
    EXPECT_EQ(timer.remaining_seconds(), std::nullopt);
    EXPECT_EQ(timer.config(), std::nullopt);
    // Every start stops the window timer first, even the first start with nothing running, then
    // starts it for the full length; cancel only stops it.
    const std::vector<std::string> expected_events = {"stop", "start 120000", "stop",
                                                      "start 86400000", "stop"};
    EXPECT_EQ(events, expected_events);
    const std::vector<std::string> expected = {
        "Sleep timer started: 2 min", "Sleep timer started: 1440 min", "Sleep timer cancelled"};
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(spoken, expected);

    // A late event of a cancelled timer does nothing.
    events.clear();
    // elapsed() stands for the window timer firing.
    timer.elapsed();
    EXPECT_TRUE(events.empty());
}

TEST_F(SleepTimerTest, ExpiryStopsPlaybackThenRunsTheAction) {
    // The fake writes its arguments to a file and its process id to the file named by FAKE_PID, so
    // the test can see that it ran and how it was called.
    FakeProgram systemctl(
        dir.path(), "systemctl",
        "echo \"$@\" > \"" + (dir.path() / "args").string() + "\"\necho $$ > \"$FAKE_PID\"");
    const struct {
        const char* action;
        std::vector<std::string> events;
        std::string status;
        std::vector<std::string> spoken;
    } cases[] = {
        {SleepTimerConfig::ACTION_STOP_ALL,
         {"stop all decks"},
         "Sleep timer expired: playback stopped",
         {"Sleep timer expired"}},
        {SleepTimerConfig::ACTION_STOP_ALL_AND_EXIT,
         {"stop all decks", "close"},
         "Sleep timer expired: stopping playback and exiting",
         {}},
        {SleepTimerConfig::ACTION_SHUTDOWN,
         {"stop all decks"},
         "Sleep timer expired: shutting down computer",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        timer.start(SleepTimerConfig(5, c.action));
        // The lists are cleared after start, so only the effects of expiry are compared.
        events.clear();
        statuses.clear();
        spoken.clear();
        timer.elapsed();
        // Every action stops all decks first; only the exit action adds a close request.
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(statuses, std::vector<std::string>{c.status});
        EXPECT_EQ(spoken, c.spoken);
        // After expiry no timer remains.
        EXPECT_EQ(timer.remaining_seconds(), std::nullopt);
    }
    ASSERT_NE(systemctl.pid(), 0);
    std::ifstream args(dir.path() / "args");
    std::string line;
    std::getline(args, line);
    // The shutdown action ran the command with "poweroff" as its argument.
    EXPECT_EQ(line, "poweroff");
    // No warning box appears when the command runs.
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(SleepTimerTest, MissingShutdownCommandShowsTheWarning) {
    // PATH is saved so it can be restored; when it is unset, an empty string is saved in its
    // place.
    const char* saved = std::getenv("PATH");
    const std::string saved_path = saved ? saved : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    timer.execute_action(SleepTimerConfig::ACTION_SHUTDOWN);
    ::setenv("PATH", saved_path.c_str(), 1);

    // The decks are still stopped before the shutdown attempt fails.
    EXPECT_EQ(events, std::vector<std::string>{"stop all decks"});
    EXPECT_EQ(prompts.boxes,
              std::vector<std::string>{"Sleep Timer: Playback was stopped, but the computer "
                                       "could not be shut down automatically."});
}

}  // namespace
}  // namespace tarvio::test
