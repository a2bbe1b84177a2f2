// RecordingBuffer: the pre-roll keeps whole newest blocks; a recording gets
// the pre-roll and then every live block, without a gap, also when the
// switch happens while the render thread pushes.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/recording/recording_buffer.h"

namespace tarvio {
namespace {

// Stereo frames numbered from `first`: left = number, right = -number.
std::vector<float> numbered(std::uint64_t first, std::size_t frames) {
    std::vector<float> block(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        block[2 * i] = static_cast<float>(first + i);
        block[2 * i + 1] = -static_cast<float>(first + i);
    }
    return block;
}

// Pushes `count` blocks of `frames`, numbering on from `next`.
void push_blocks(RecordingBuffer& buffer, std::uint64_t& next, std::size_t count,
                 std::size_t frames) {
    for (std::size_t b = 0; b < count; ++b) {
        auto block = numbered(next, frames);
        buffer.push(block.data(), frames);
        next += frames;
    }
}

// The frame numbers of everything the writer can read now.
std::vector<std::uint64_t> read_all(RecordingBuffer& buffer) {
    std::vector<std::uint64_t> numbers;
    std::vector<float> chunk(300 * 2);
    while (std::size_t n = buffer.read(chunk.data(), 300)) {
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(chunk[2 * i], -chunk[2 * i + 1]);
            numbers.push_back(static_cast<std::uint64_t>(chunk[2 * i]));
        }
    }
    return numbers;
}

bool contiguous(const std::vector<std::uint64_t>& numbers) {
    for (std::size_t i = 1; i < numbers.size(); ++i)
        if (numbers[i] != numbers[i - 1] + 1)
            return false;
    return true;
}

TEST(RecordingBuffer, PreRollKeepsTheNewestWholeBlocksWithinTheLimit) {
    struct Case {
        const char* name;
        std::size_t limit, blocks, block_frames;
        std::size_t expected_frames;
    };
    const Case cases[] = {
        {"less than the limit: all of it", 1000, 3, 256, 768},
        {"more: whole newest blocks", 1000, 10, 256, 768},
        {"exactly the limit", 1024, 10, 256, 1024},
        {"one block longer than the limit", 1000, 1, 1200, 0},
        {"no limit: nothing", 0, 4, 256, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBuffer buffer(2, 8192, 64);
        buffer.set_limit(c.limit);
        std::uint64_t next = 0;
        push_blocks(buffer, next, c.blocks, c.block_frames);
        EXPECT_EQ(buffer.buffered_frames(), c.expected_frames);
        EXPECT_EQ(buffer.begin_recording(), c.expected_frames);
        auto numbers = read_all(buffer);
        ASSERT_EQ(numbers.size(), c.expected_frames);
        if (!numbers.empty()) {
            EXPECT_TRUE(contiguous(numbers));
            EXPECT_EQ(numbers.back(), next - 1);
        }
    }
}

TEST(RecordingBuffer, LiveBlocksFollowThePreRollAndStopAtTheEndOfInput) {
    RecordingBuffer buffer(2, 8192, 64);
    buffer.set_limit(1000);
    std::uint64_t next = 0;
    push_blocks(buffer, next, 10, 256);
    EXPECT_EQ(buffer.begin_recording(), 768u);
    push_blocks(buffer, next, 5, 256);
    auto block = numbered(next, 256);
    buffer.push(block.data(), 256, RecordingBuffer::Accept::pre_roll);  // ignored while recording
    buffer.stop_input();
    push_blocks(buffer, next, 2, 256);  // after the stop: not recorded
    auto numbers = read_all(buffer);
    ASSERT_EQ(numbers.size(), 768u + 5 * 256);
    EXPECT_TRUE(contiguous(numbers));
    EXPECT_EQ(numbers.front(), 10 * 256 - 768u);

    buffer.reset_to_buffering();
    EXPECT_EQ(buffer.buffered_frames(), 0u);
    push_blocks(buffer, next, 1, 256);
    EXPECT_EQ(buffer.buffered_frames(), 256u);
}

TEST(RecordingBuffer, ALoweredLimitTrimsThePreRollWhenRecordingBegins) {
    RecordingBuffer buffer(2, 8192, 64);
    buffer.set_limit(2000);
    std::uint64_t next = 0;
    push_blocks(buffer, next, 6, 256);
    buffer.set_limit(600);
    EXPECT_EQ(buffer.begin_recording(), 512u);
    auto numbers = read_all(buffer);
    ASSERT_EQ(numbers.size(), 512u);
    EXPECT_EQ(numbers.front(), next - 512);
}

TEST(RecordingBuffer, AFullQueueDropsNewBlocksAndCountsThem) {
    RecordingBuffer buffer(2, 1024, 64);
    std::uint64_t next = 0;
    buffer.begin_recording();
    push_blocks(buffer, next, 5, 256);
    EXPECT_EQ(buffer.overflow_frames(), 256u);
    auto numbers = read_all(buffer);
    ASSERT_EQ(numbers.size(), 1024u);
    EXPECT_TRUE(contiguous(numbers));
    push_blocks(buffer, next, 1, 256);  // room again
    EXPECT_EQ(read_all(buffer).front(), 5 * 256u);
}

TEST(RecordingBuffer, GrowingKeepsWhatIsBuffered) {
    RecordingBuffer buffer(2, 1024, 64);
    buffer.set_limit(768);
    std::uint64_t next = 0;
    push_blocks(buffer, next, 5, 256);
    ASSERT_TRUE(buffer.grow(4096));
    EXPECT_EQ(buffer.capacity(), 4096u);
    buffer.set_limit(3000);
    push_blocks(buffer, next, 4, 256);
    EXPECT_EQ(buffer.begin_recording(), 768u + 4 * 256);
    auto numbers = read_all(buffer);
    EXPECT_TRUE(contiguous(numbers));
    EXPECT_EQ(numbers.back(), next - 1);
    EXPECT_FALSE(buffer.grow(8192));  // not while recording
}

// The render thread pushes numbered blocks without pause while the control
// side starts and stops recordings, and grows the ring while idle. Every
// recording must be one unbroken run of frames: nothing lost at the switch,
// nothing twice.
TEST(RecordingBuffer, SwitchingWhileTheRenderThreadPushesLosesNothing) {
    constexpr std::size_t kBlock = 64;
    RecordingBuffer buffer(2, 1 << 16, 4096);
    buffer.set_limit(4000);
    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> pushes{0};
    std::thread render([&] {
        std::vector<float> block(kBlock * 2);
        std::uint64_t next = 0;
        while (running.load()) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                block[2 * i] = static_cast<float>(next + i);
                block[2 * i + 1] = -static_cast<float>(next + i);
            }
            // Kept well inside the ring, so that no block is dropped for
            // want of room while the test thread is not scheduled.
            while ((buffer.queued_frames() > 16384 ||
                    (buffer.mode() == RecordingBuffer::Mode::growing &&
                     buffer.buffered_frames() > 16384)) &&
                   running.load())
                std::this_thread::yield();
            buffer.push(block.data(), kBlock);
            pushes.fetch_add(1);
            next += kBlock;
            if (next > (1u << 23))
                next = 0;  // stay exact in float
        }
    });
    // Lets the render thread push a few more blocks.
    const auto let_render_run = [&] {
        const std::uint64_t until = pushes.load() + 3;
        while (pushes.load() < until)
            std::this_thread::yield();
    };

    std::vector<float> chunk(1000 * 2);
    for (int round = 0; round < 200; ++round) {
        if (round % 50 == 25) {
            ASSERT_TRUE(buffer.grow(buffer.capacity() + 4096));
        }
        let_render_run();
        const std::size_t pre_roll = buffer.begin_recording();
        EXPECT_LE(pre_roll, 4000u);
        std::vector<std::uint64_t> numbers;
        const auto collect = [&] {
            while (std::size_t n = buffer.read(chunk.data(), 1000))
                for (std::size_t i = 0; i < n; ++i)
                    numbers.push_back(static_cast<std::uint64_t>(chunk[2 * i]));
        };
        collect();
        let_render_run();
        buffer.stop_input();
        collect();
        buffer.reset_to_buffering();
        ASSERT_GT(numbers.size(), pre_roll);
        for (std::size_t i = 1; i < numbers.size(); ++i) {
            if (numbers[i] != 0) {  // 0: the producer's numbers wrapped
                ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "round " << round << " at " << i;
            }
        }
    }
    running = false;
    render.join();
    EXPECT_EQ(buffer.overflow_frames(), 0u);
}

}  // namespace
}  // namespace tarvio
