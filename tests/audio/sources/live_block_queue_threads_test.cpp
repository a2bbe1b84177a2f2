// The live block queue between a producer thread and a consumer thread, as
// a stream reader or a capture callback and the render thread use it:
// order kept, nothing lost while the queue stays below its limit, only the
// oldest whole blocks dropped when it floods, and a consumer that never
// touches the heap.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/sources/live_block_queue.h"
#include "support/allocation_counter.h"

namespace tarvio {
namespace {

constexpr std::size_t kMaxBlock = 64;
constexpr std::size_t kLimit = 16 * kMaxBlock;
constexpr int kBlocks = 20000;

// Blocks of 57 to 64 frames: the queue keeps whole blocks up to its limit
// in frames (at most 17 of these), and short blocks of various sizes.
std::size_t block_size(int i) {
    return kMaxBlock - (static_cast<std::size_t>(i) * 7919) % 8;
}

struct ThreadCase {
    const char* name;
    bool producer_waits_for_room;  // never beyond the limit: nothing may be lost
};

TEST(LiveBlockQueueThreads, ProducerAndConsumerOnTheirOwnThreads) {
    const ThreadCase cases[] = {{"below the limit", true}, {"flooded", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBlockQueue queue(kLimit, kMaxBlock);
        std::vector<bool> block_start;
        std::size_t total = 0;
        for (int i = 0; i < kBlocks; ++i) {
            block_start.resize(total + block_size(i), false);
            block_start[total] = true;
            total += block_size(i);
        }

        std::atomic<bool> produced{false};
        std::atomic<long> over_limit{0};
        std::thread producer([&] {
            std::vector<float> block(2 * kMaxBlock);
            std::size_t next = 0;
            for (int i = 0; i < kBlocks; ++i) {
                const std::size_t frames = block_size(i);
                for (std::size_t f = 0; f < frames; ++f) {
                    block[2 * f] = static_cast<float>(next + f);
                    block[2 * f + 1] = -static_cast<float>(next + f);
                }
                while (c.producer_waits_for_room && queue.frames() + frames > kLimit)
                    std::this_thread::yield();
                queue.append(block.data(), frames);
                next += frames;
                if (queue.frames() > kLimit)
                    over_limit.fetch_add(1);
            }
            produced.store(true);
        });

        // Consumer: requests of a size unrelated to the blocks' sizes.
        constexpr std::size_t kRequest = 37;
        std::vector<float> out(2 * kRequest);
        long bad_frames = 0;
        long gaps_inside_blocks = 0;
        std::size_t received = 0;
        long expected_next = 0;
        long last = -1;
        const long heap_before = test::counted_heap_use();
        test::count_heap_use_on_this_thread(true);
        for (;;) {
            const bool finished = produced.load();
            const std::size_t audio = queue.read(out.data(), kRequest);
            for (std::size_t f = 0; f < kRequest; ++f) {
                const float l = out[2 * f];
                const float r = out[2 * f + 1];
                if (f >= audio) {
                    bad_frames += (l != 0.0f || r != 0.0f);
                    continue;
                }
                const long n = static_cast<long>(l);
                bad_frames += (r != -l || n <= last || static_cast<float>(n) != l);
                if (n != expected_next && !block_start[static_cast<std::size_t>(n)])
                    ++gaps_inside_blocks;
                last = n;
                expected_next = n + 1;
                ++received;
            }
            if (finished && !queue.has_data())
                break;
        }
        test::count_heap_use_on_this_thread(false);
        const long consumer_heap_use = test::counted_heap_use() - heap_before;
        producer.join();

        EXPECT_EQ(bad_frames, 0);
        EXPECT_EQ(gaps_inside_blocks, 0);               // whole blocks dropped, never a piece
        EXPECT_EQ(last, static_cast<long>(total) - 1);  // the newest audio survives
        EXPECT_EQ(over_limit.load(), 0);
        EXPECT_EQ(consumer_heap_use, 0);
        if (c.producer_waits_for_room)
            EXPECT_EQ(received, total);  // nothing lost
        else
            EXPECT_LE(received, total);
    }
}

}  // namespace
}  // namespace tarvio
