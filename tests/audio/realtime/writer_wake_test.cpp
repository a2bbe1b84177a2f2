// WriterWake: the streamer's writer sleeps for a block period at a time;
// a stop must reach it at once, however long that period is. A wake that
// went missing would leave these tests waiting for an hour (the test's
// time limit fails them first).
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "audio/realtime/writer_wake.h"

namespace tarvio {
namespace {

constexpr std::chrono::hours kLongPeriod{1};

TEST(WriterWake, AWakeEndsAWaitWhoseConditionHasBecomeTrue) {
    WriterWake wake;
    std::atomic<bool> stopped{false};
    std::atomic<bool> waiting{false};
    std::thread writer([&] {
        waiting = true;
        wake.wait_for(kLongPeriod, [&] { return stopped.load(); });
    });
    while (!waiting)
        std::this_thread::yield();
    stopped = true;
    wake.wake();
    writer.join();
    EXPECT_TRUE(stopped);
}

TEST(WriterWake, AConditionAlreadyTrueDoesNotWaitAtAll) {
    WriterWake wake;
    wake.wake();  // before anybody waits: nothing to end
    wake.wait_for(kLongPeriod, [] { return true; });
    SUCCEED();
}

TEST(WriterWake, AWaitWithoutAWakeEndsAfterItsPeriod) {
    WriterWake wake;
    int looked = 0;
    wake.wait_for(std::chrono::microseconds(1), [&] {
        ++looked;
        return false;
    });
    EXPECT_GE(looked, 1);
}

}  // namespace
}  // namespace tarvio
