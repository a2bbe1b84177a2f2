// WriterWake: how the streamer's and the recorder's writers sleep while
// their queue is empty. The writers here sleep an hour at a time, so what a
// stop asks of them (write what is queued, then end) can only be done in
// time through the wake. Each test states its bound and waits for it with a
// deadline: a lost wake fails at the bound, long before the hour.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/realtime/writer_wake.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

constexpr std::chrono::hours kLongPeriod{1};
/// What a woken writer is allowed, however loaded the machine.
constexpr std::chrono::milliseconds kBound{10000};

/// A writer thread as the recorder runs one: it moves the blocks a producer
/// queued (a producer that cannot wake it, like the render thread) to its
/// sink, sleeps a period when there are none, and on a finish request
/// writes what is left and ends. The state is shared with the thread, so a
/// writer that never wakes can be left behind without touching freed memory.
class SleepyWriter {
  public:
    struct State {
        WriterWake wake;
        std::mutex mutex;
        std::vector<int> queued;
        std::vector<int> written;
        std::atomic<bool> finish{false};
        std::atomic<int> sleeps{0};
        std::atomic<bool> ended{false};
    };

    SleepyWriter() : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_] {
            for (;;) {
                const bool finishing = state->finish.load();
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    state->written.insert(state->written.end(), state->queued.begin(),
                                          state->queued.end());
                    state->queued.clear();
                }
                if (finishing)
                    break;
                ++state->sleeps;
                state->wake.wait_for(kLongPeriod, [&] { return state->finish.load(); });
            }
            state->ended = true;
        });
    }
    ~SleepyWriter() {
        if (state_->ended)
            thread_.join();
        else
            thread_.detach();  // still asleep: the test has failed already
    }

    /// Queues a block without waking the writer.
    void push(int block) {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->queued.push_back(block);
    }
    /// Asks the writer to finish and wakes it, as a stop does.
    void stop() {
        state_->finish = true;
        state_->wake.wake();
    }
    bool asleep() const { return state_->sleeps.load() > 0; }
    bool ended() const { return state_->ended.load(); }
    std::vector<int> written() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->written;
    }

  private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

TEST(WriterWake, AStopWritesWhatIsQueuedAndEndsTheWriterWithinTheBound) {
    SleepyWriter writer;
    ASSERT_TRUE(test::wait_until([&] { return writer.asleep(); }, kBound));
    writer.push(1);
    writer.push(2);
    writer.stop();
    ASSERT_TRUE(test::wait_until([&] { return writer.ended(); }, kBound))
        << "the writer still sleeps " << kBound.count() << " ms after the wake";
    EXPECT_EQ(writer.written(), (std::vector<int>{1, 2}));
}

TEST(WriterWake, AStopJustBeforeTheWriterSleepsIsNotLost) {
    // The writer looks at its condition and is about to sleep when the stop
    // comes: the stop must still end it (repeated to meet the moment).
    for (int round = 0; round < 200; ++round) {
        SleepyWriter writer;
        writer.push(round);
        writer.stop();
        ASSERT_TRUE(test::wait_until([&] { return writer.ended(); }, kBound))
            << "round " << round << ": the stop went missing";
        EXPECT_EQ(writer.written(), (std::vector<int>{round})) << round;
    }
}

TEST(WriterWake, AConditionAlreadyTrueDoesNotWaitForThePeriod) {
    struct Shared {
        WriterWake wake;
        std::atomic<bool> returned{false};
    };
    auto shared = std::make_shared<Shared>();
    shared->wake.wake();  // before anybody waits: nothing to end
    std::thread waiter([shared] {
        shared->wake.wait_for(kLongPeriod, [] { return true; });
        shared->returned = true;
    });
    const bool in_time = test::wait_until([&] { return shared->returned.load(); }, kBound);
    if (in_time)
        waiter.join();
    else
        waiter.detach();  // it holds its own share of the state
    EXPECT_TRUE(in_time) << "a true condition still waited " << kBound.count() << " ms";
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
