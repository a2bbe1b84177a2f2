// RoomLossWatch: when a room's device counts as lost, when it is tried
// again, and when it counts as back, on made-up stream health.
#include <gtest/gtest.h>

#include "audio/engine/recovery_schedule.h"
#include "audio/mixer/room_loss_watch.h"

namespace tarvio {
namespace {

using Verdict = RoomLossWatch::Verdict;
constexpr double kLimit = 0.3;
const DeviceChoice kRoom = DeviceChoice::device(2);
const DeviceChoice kOther = DeviceChoice::device(3);

TEST(RoomLossWatch, AStreamIsLostWhenSilentForTheLimitOrEnded) {
    struct Case {
        double silent_for;
        bool finished;
        Verdict expected;
    };
    for (const Case& c : {Case{0.0, false, Verdict::playing}, Case{0.29, false, Verdict::playing},
                          Case{0.3, false, Verdict::lost}, Case{0.0, true, Verdict::lost}}) {
        RoomLossWatch watch(4);
        EXPECT_EQ(watch.check(kRoom, 100, c.silent_for, c.finished, kLimit, 10.0), c.expected)
            << c.silent_for << " " << c.finished;
        EXPECT_EQ(watch.is_lost(kRoom), c.expected == Verdict::lost);
        EXPECT_FALSE(watch.is_lost(kOther));
    }
}

TEST(RoomLossWatch, ALostRoomIsTriedAtGrowingPausesAndComesBackOnceProved) {
    RoomLossWatch watch(4);
    double now = 10.0;
    ASSERT_EQ(watch.check(kRoom, 100, 1.0, false, kLimit, now), Verdict::lost);
    EXPECT_TRUE(watch.retry_due(kOther, now)) << "never lost: no wait";
    // Failed tries: each pause of the schedule in turn.
    for (double pause : RecoverySchedule::kPauses) {
        EXPECT_FALSE(watch.retry_due(kRoom, now + pause - 0.01));
        now += pause;
        EXPECT_TRUE(watch.retry_due(kRoom, now));
        watch.open_failed(kRoom, now);
    }
    now += RecoverySchedule::kPauses[std::size(RecoverySchedule::kPauses) - 1];
    ASSERT_TRUE(watch.retry_due(kRoom, now));

    // Opened, but silent on trial: a failed try, not a new loss.
    watch.opened(kRoom);
    EXPECT_FALSE(watch.is_lost(kRoom)) << "on trial";
    EXPECT_EQ(watch.check(kRoom, 0, 1.0, false, kLimit, now), Verdict::playing)
        << "a new stream has time to start";
    EXPECT_EQ(watch.check(kRoom, 0, RoomLossWatch::kProvingSeconds, false, kLimit, now),
              Verdict::failed);
    EXPECT_TRUE(watch.is_lost(kRoom));
    EXPECT_FALSE(watch.retry_due(kRoom, now));

    // Opened again, and calling back: back, once.
    now += 10.0;
    watch.opened(kRoom);
    EXPECT_EQ(watch.check(kRoom, 1, 0.0, false, kLimit, now), Verdict::playing);
    EXPECT_EQ(watch.check(kRoom, RoomLossWatch::kProvingCallbacks, 0.0, false, kLimit, now),
              Verdict::back);
    EXPECT_EQ(watch.check(kRoom, 50, 0.0, false, kLimit, now), Verdict::playing);
    EXPECT_FALSE(watch.is_lost(kRoom));
}

}  // namespace
}  // namespace tarvio
