// The device watchdog's decisions on a scripted output: a lost stream is
// reported once and failed over; devices are tried in order (main, backup,
// default) on the recovery schedule until one plays; a control thread's
// change ends a recovery; the return to the main device happens only on
// request; a disconnected handler hears nothing more.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/engine/device_watchdog.h"
#include "audio/engine/recovery_schedule.h"
#include "support/output_notice_log.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using test::wait_until;
using Attempt = DeviceWatchdog::Attempt;
using Health = DeviceWatchdog::Health;

// Devices the scripted output reports. Any device that is neither MAIN nor BACKUP is named
// "default card".
const DeviceChoice MAIN = DeviceChoice::device(0);
const DeviceChoice BACKUP = DeviceChoice::device(1);
const DeviceChoice FALLBACK = DeviceChoice::system_default();

std::string name_of(const DeviceChoice& device) {
    return device == MAIN ? "main card" : device == BACKUP ? "backup card" : "default card";
}

/// An output whose health and device answers the test sets.
class ScriptedOutput : public DeviceWatchdog::Output {
  public:
    // The time argument is ignored. The check reports the scripted health and generation, with a
    // fixed device name and reason that the watchdog's notices use.
    DeviceWatchdog::Check check_output(double) override {
        std::lock_guard<std::mutex> lock(mutex);
        return {health, generation, "main card", "no callback for 400 ms"};
    }
    // Every call is counted. It succeeds only for the current generation and when fail_over_works
    // is set, and then leaves the health at none.
    bool fail_over(std::uint64_t gen) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++fail_overs;
        if (gen != generation || !fail_over_works)
            return false;
        health = Health::none;
        return true;
    }
    std::vector<DeviceChoice> recovery_devices() override { return {MAIN, BACKUP, FALLBACK}; }
    // Every try is recorded, obsolete ones too. A try is obsolete once the generation has changed.
    // FALLBACK never plays; MAIN or BACKUP plays when its flag is set, which makes the output
    // healthy and records whether it is on the main device.
    Attempt try_device(std::uint64_t gen, const DeviceChoice& device) override {
        std::lock_guard<std::mutex> lock(mutex);
        tried.push_back(name_of(device));
        if (gen != generation)
            return Attempt::obsolete;
        const bool plays = (device == MAIN && main_opens) || (device == BACKUP && backup_opens);
        if (plays) {
            health = Health::healthy;
            on_main = device == MAIN;
        }
        return plays ? Attempt::played : Attempt::failed;
    }
    DeviceChoice main_device() override { return MAIN; }
    bool plays_on_main_device() override {
        std::lock_guard<std::mutex> lock(mutex);
        return on_main;
    }
    std::string device_name(const DeviceChoice& device) override { return name_of(device); }

    std::vector<std::string> tries() {
        std::lock_guard<std::mutex> lock(mutex);
        return tried;
    }

    // Guards every field, because the watchdog's thread calls these methods while the test thread
    // changes the script.
    std::mutex mutex;
    Health health = Health::healthy;
    std::uint64_t generation = 1;
    bool fail_over_works = true;
    bool main_opens = false;
    bool backup_opens = false;
    bool on_main = true;
    int fail_overs = 0;
    std::vector<std::string> tried;
};

TEST(RecoverySchedule, PausesGrowThenRepeatEveryFiveSeconds) {
    RecoverySchedule schedule;
    // After a restart at 100 s, the first try is due at 100.5 s.
    schedule.restart(100.0);
    std::vector<double> pauses{schedule.next_try() - 100.0};
    double now = schedule.next_try();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(schedule.due(now));
        // Each failure doubles the pause, capped at 5 s: 0.5, 1, 2, 4, then 5 from then on.
        schedule.failed(now);
        EXPECT_FALSE(schedule.due(now));
        pauses.push_back(schedule.next_try() - now);
        now = schedule.next_try();
    }
    EXPECT_EQ(pauses, (std::vector<double>{0.5, 1.0, 2.0, 4.0, 5.0, 5.0, 5.0}));
    schedule.restart(now);
    // A restart returns the pause to 0.5 s and clears the failure count.
    EXPECT_EQ(schedule.next_try() - now, 0.5);
    EXPECT_EQ(schedule.failures(), 0);
}

TEST(DeviceWatchdog, ALostDeviceIsReportedOnceAndTheFirstDeviceThatOpensPlays) {
    struct Case {
        const char* name;
        bool main_opens;
        bool backup_opens;
        std::vector<std::string> tries;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"the same device comes back",
         true,
         false,
         {"main card"},
         {"lost main card", "now_on main card [main]"}},
        {"the backup plays",
         false,
         true,
         {"main card", "backup card"},
         {"lost main card", "now_on backup card"}},
    };
    for (const auto& c : cases) {
        ScriptedOutput output;
        output.main_opens = c.main_opens;
        output.backup_opens = c.backup_opens;
        test::OutputNoticeLog heard;
        // The watchdog gets a 5 ms argument so the tests run in milliseconds rather than seconds.
        DeviceWatchdog watchdog(output, 5ms);
        watchdog.set_notice_handler(heard.handler());
        watchdog.start();
        {
            std::lock_guard<std::mutex> lock(output.mutex);
            // Losing the stream after the watchdog has started is what triggers the single
            // fail-over and the lost notice.
            output.health = Health::lost;
        }
        ASSERT_TRUE(wait_until([&] { return heard.texts().size() == 2; }, 10s)) << c.name;
        watchdog.stop();
        EXPECT_EQ(heard.texts(), c.notices) << c.name;
        EXPECT_EQ(output.tries(), c.tries) << c.name;
        // One loss leads to exactly one fail-over, even though the watchdog checks repeatedly.
        EXPECT_EQ(output.fail_overs, 1) << c.name;
        EXPECT_FALSE(watchdog.recovering()) << c.name;
    }
}

TEST(DeviceWatchdog, KeepsTryingEveryDeviceInOrderWhileNoneOpens) {
    ScriptedOutput output;
    output.health = Health::lost;
    test::OutputNoticeLog heard;
    DeviceWatchdog watchdog(output, 5ms);
    watchdog.set_notice_handler(heard.handler());
    watchdog.start();
    // The first two rounds: after 0.5 s and after 1 s more.
    ASSERT_TRUE(wait_until([&] { return output.tries().size() >= 6; }, 10s));
    EXPECT_TRUE(watchdog.recovering());
    {
        std::lock_guard<std::mutex> lock(output.mutex);
        output.backup_opens = true;
    }
    ASSERT_TRUE(wait_until([&] { return heard.texts().size() == 2; }, 10s));
    watchdog.stop();
    const auto tries = output.tries();
    // Every try but the last must follow the order main, backup, default.
    for (std::size_t i = 0; i + 1 < tries.size(); ++i)
        EXPECT_EQ(tries[i],
                  (std::vector<std::string>{"main card", "backup card", "default card"}[i % 3]));
    // The rounds that failed add no notices of their own.
    EXPECT_EQ(heard.texts(), (std::vector<std::string>{"lost main card", "now_on backup card"}));
}

TEST(DeviceWatchdog, AChangeByAControlThreadEndsTheRecovery) {
    ScriptedOutput output;
    output.health = Health::lost;
    test::OutputNoticeLog heard;
    DeviceWatchdog watchdog(output, 5ms);
    watchdog.set_notice_handler(heard.handler());
    watchdog.start();
    ASSERT_TRUE(wait_until([&] { return watchdog.recovering(); }, 10s));
    {
        // The user chose another device: a new generation that plays.
        std::lock_guard<std::mutex> lock(output.mutex);
        // A new generation that is already healthy stands for the user's own choice of device, so
        // the watchdog stops recovering.
        output.generation = 2;
        output.health = Health::healthy;
    }
    ASSERT_TRUE(wait_until([&] { return !watchdog.recovering(); }, 10s));
    watchdog.stop();
    // The recovery ends before its first try falls due, and the new device gets no "now_on"
    // notice.
    EXPECT_TRUE(output.tries().empty());
    EXPECT_EQ(heard.texts(), (std::vector<std::string>{"lost main card"}));
}

TEST(DeviceWatchdog, NothingIsReportedWhenTheStreamCannotBeFailedOver) {
    ScriptedOutput output;
    output.health = Health::lost;
    output.fail_over_works = false;  // e.g. a block still rendering
    test::OutputNoticeLog heard;
    DeviceWatchdog watchdog(output, 5ms);
    watchdog.set_notice_handler(heard.handler());
    watchdog.start();
    ASSERT_TRUE(wait_until(
        [&] {
            std::lock_guard<std::mutex> lock(output.mutex);
            // The watchdog keeps calling fail_over on later checks while the output stays lost.
            return output.fail_overs >= 3;
        },
        10s));
    watchdog.stop();
    EXPECT_TRUE(heard.texts().empty());
    // Without a successful fail-over, no recovery begins.
    EXPECT_FALSE(watchdog.recovering());
}

TEST(DeviceWatchdog, ReturnsToTheMainDeviceOnlyWhenAsked) {
    struct Case {
        bool main_opens;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {true, {"now_on main card [main]"}},
        {false, {"return_failed main card"}},
    };
    for (const auto& c : cases) {
        ScriptedOutput output;
        // Healthy but not on the main device, as after a fail-over to the backup.
        output.on_main = false;  // playing on the backup
        output.main_opens = c.main_opens;
        test::OutputNoticeLog heard;
        DeviceWatchdog watchdog(output, 5ms);
        watchdog.set_notice_handler(heard.handler());
        watchdog.start();
        std::this_thread::sleep_for(50ms);
        EXPECT_TRUE(output.tries().empty());  // never by itself
        watchdog.request_return_to_main();
        ASSERT_TRUE(wait_until([&] { return !heard.texts().empty(); }, 10s));
        watchdog.stop();
        EXPECT_EQ(heard.texts(), c.notices);
        // One request gives exactly one try on the main device, whether or not it opens.
        EXPECT_EQ(output.tries(), (std::vector<std::string>{"main card"}));
    }
}

TEST(DeviceWatchdog, AClearedHandlerHearsNothingMore) {
    ScriptedOutput output;
    test::OutputNoticeLog heard;
    DeviceWatchdog watchdog(output, 5ms);
    watchdog.set_notice_handler(heard.handler());
    watchdog.start();
    // The handler is cleared after start, while the watchdog's thread is already running.
    watchdog.set_notice_handler(nullptr);
    {
        std::lock_guard<std::mutex> lock(output.mutex);
        output.health = Health::lost;
    }
    // The loss is still handled and recovery still begins; only the notices are gone.
    ASSERT_TRUE(wait_until([&] { return watchdog.recovering(); }, 10s));
    watchdog.stop();
    EXPECT_TRUE(heard.texts().empty());
}

}  // namespace
}  // namespace tarvio
