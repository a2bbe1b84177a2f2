// The pieces between the render thread and the rest: the block queue, the
// deferred release of shared objects, the decoded-audio cache, the play
// position, the status-warning limiter and the prefaulted sample arrays.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decoding/decoded_audio_cache.h"
#include "audio/realtime/block_queue.h"
#include "audio/realtime/deferred_releaser.h"
#include "audio/realtime/play_position.h"
#include "audio/realtime/prefaulted_samples.h"
#include "audio/realtime/status_warning_limiter.h"

namespace tarvio {
namespace {

std::vector<float> numbered(float id, std::size_t frames) {
    return std::vector<float>(frames * 2, id);
}

TEST(BlockQueue, FullQueueDropsTheOldestBlock) {
    BlockQueue queue(32, 4);
    for (int id = 0; id < 33; ++id)
        queue.push(numbered(static_cast<float>(id), 4).data(), 4);
    EXPECT_EQ(queue.size(), 32u);
    EXPECT_EQ(queue.dropped(), 1u);
    std::vector<float> out(8);
    for (int id = 1; id <= 32; ++id) {
        ASSERT_TRUE(queue.pop(out.data(), 4));
        EXPECT_EQ(out[0], static_cast<float>(id));
    }
    EXPECT_FALSE(queue.pop(out.data(), 4));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(BlockQueue, ShortBlocksArePaddedAndLongOnesCut) {
    BlockQueue queue(4, 4);
    queue.push(numbered(1.0f, 2).data(), 2);
    queue.push(numbered(2.0f, 6).data(), 6);  // cut to the slot size of 4 frames
    std::vector<float> out(12, 9.0f);
    ASSERT_TRUE(queue.pop(out.data(), 4));
    EXPECT_EQ(out, (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 9, 9, 9, 9}));
    ASSERT_TRUE(queue.pop(out.data(), 6));
    EXPECT_EQ(out, (std::vector<float>{2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0}));
    queue.push(numbered(3.0f, 4).data(), 4);
    queue.clear();
    EXPECT_FALSE(queue.pop(out.data(), 4));
}

TEST(BlockQueue, ConcurrentProducerAndConsumerSeeWholeBlocksInOrder) {
    // The producer outruns the consumer, so blocks are dropped all the time;
    // what arrives must still be whole blocks in increasing order.
    BlockQueue queue(8, 64);
    constexpr int kBlocks = 200000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        std::vector<float> block(128);
        for (int id = 1; id <= kBlocks; ++id) {
            std::fill(block.begin(), block.end(), static_cast<float>(id));
            queue.push(block.data(), 64);
        }
        done = true;
    });
    std::vector<float> out(128);
    float last = 0.0f;
    int received = 0;
    while (!done.load() || queue.size() > 0) {
        if (!queue.pop(out.data(), 64))
            continue;
        ++received;
        for (float v : out)
            ASSERT_EQ(v, out[0]) << "torn block";
        ASSERT_GT(out[0], last);
        last = out[0];
    }
    producer.join();
    EXPECT_EQ(static_cast<std::uint64_t>(received) + queue.dropped(),
              static_cast<std::uint64_t>(kBlocks));
}

/// Counts its own destruction and remembers the thread it happened on.
struct Tracked {
    Tracked(std::atomic<int>* destroyed, std::thread::id* destroyed_on)
        : destroyed(destroyed), destroyed_on(destroyed_on) {}
    std::atomic<int>* destroyed;
    std::thread::id* destroyed_on;
    ~Tracked() {
        *destroyed_on = std::this_thread::get_id();
        destroyed->fetch_add(1);
    }
};

TEST(PrefaultedSamples, ZeroFilledAndInPlaceBeforeTheFirstUse) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{4} << 20}) {
        PrefaultedSamples samples(count);
        ASSERT_EQ(samples.size(), count);
        // Reading and writing it all (as the render thread does later)
        // takes no page fault: every page was put in place by the
        // constructor.
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        const bool zero =
            std::all_of(samples.data(), samples.data() + count, [](float v) { return v == 0.0f; });
        for (std::size_t i = 0; i < count; i += 512)
            samples.data()[i] = 1.0f;
        getrusage(RUSAGE_THREAD, &after);
        EXPECT_TRUE(zero) << count;
        EXPECT_EQ(after.ru_minflt - before.ru_minflt, 0) << count;
    }
}

TEST(DeferredReleaser, KeepsObjectsWhileARenderBlockRunsAndFreesThemElsewhere) {
    DeferredReleaser releaser;
    std::atomic<int> destroyed{0};
    std::thread::id destroyed_on;
    {
        DeferredReleaser::ReaderScope block(releaser);
        releaser.retire(std::make_shared<Tracked>(&destroyed, &destroyed_on));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(destroyed.load(), 0);
        EXPECT_EQ(releaser.pending(), 1u);
    }
    releaser.wait_until_empty();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_NE(destroyed_on, std::this_thread::get_id());
}

TEST(DecodedAudioCache, AReplacedEntryStaysValidForTheBlockInFlight) {
    auto releaser = std::make_shared<DeferredReleaser>();
    DecodedAudioCache cache(4, releaser);
    auto first = std::make_shared<DecodedAudio>();
    first->samples.assign(2048 * 2, 0.25f);
    first->sample_rate = 48000;
    std::weak_ptr<const DecodedAudio> watch = first;
    cache.store(2, std::make_shared<FileReader>(std::move(first)));
    EXPECT_TRUE(cache.contains(2));
    EXPECT_FALSE(cache.contains(1));
    EXPECT_EQ(cache.get_for_render(5), nullptr);
    {
        DeferredReleaser::ReaderScope block(*releaser);
        const FileReader* in_use = cache.get_for_render(2);
        ASSERT_NE(in_use, nullptr);
        cache.remove(2);  // the window drops the entry meanwhile
        EXPECT_EQ(cache.get_for_render(2), nullptr);
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(in_use->resident()->samples[4095], 0.25f);
    }
    releaser->wait_until_empty();
    EXPECT_TRUE(watch.expired());
}

TEST(PlayPosition, AControlChangeWinsOverABlockStartedBeforeIt) {
    PlayPosition position;
    position.set(1000);
    auto ticket = position.load();
    position.set(1000);  // a seek to the very same frame still counts
    EXPECT_FALSE(position.advance(ticket, 3048));
    EXPECT_EQ(position.frames(), 1000);
    ticket = position.load();
    EXPECT_TRUE(position.advance(ticket, 3048));
    EXPECT_EQ(position.frames(), 3048);
    position.set(-5);
    EXPECT_EQ(position.frames(), 0);
}

TEST(StatusWarningLimiter, OneWarningASecondCarryingTheSwallowedCount) {
    // Underflows at 0.0, 0.1, 0.2 and 1.5 s: logged, counted, counted, logged
    // standing for three.
    StatusWarningLimiter limiter;
    const double times[] = {0.0, 0.1, 0.2, 1.5, 1.6, 3.0};
    const unsigned expected[] = {1, 0, 0, 3, 0, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(limiter.on_status(times[i]), expected[i]) << times[i];
}

}  // namespace
}  // namespace tarvio
