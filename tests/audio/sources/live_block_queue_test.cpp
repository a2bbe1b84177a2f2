// The queue between a live source's thread and the render thread: exact
// frame counts, whole-block trimming, the prefill.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "audio/sources/live_block_queue.h"

namespace tarvio {
namespace {

// A stereo block whose frames carry their running number (left) and its
// negative (right), so order and origin can be read back.
std::vector<float> numbered_block(std::size_t first, std::size_t frames) {
    std::vector<float> block(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        block[2 * i] = static_cast<float>(first + i + 1);
        block[2 * i + 1] = -static_cast<float>(first + i + 1);
    }
    return block;
}

std::vector<float> read(LiveBlockQueue& queue, std::size_t frames, std::size_t* audio = nullptr) {
    std::vector<float> out(frames * 2, 99.0f);
    const std::size_t copied = queue.read(out.data(), frames);
    if (audio != nullptr)
        *audio = copied;
    return out;
}

// Frames [begin, end) of `out` carry numbers first+1, first+2, ...
void expect_numbered(const std::vector<float>& out, std::size_t begin, std::size_t end,
                     std::size_t first) {
    for (std::size_t i = begin; i < end; ++i) {
        ASSERT_EQ(out[2 * i], static_cast<float>(first + i - begin + 1)) << "frame " << i;
        ASSERT_EQ(out[2 * i + 1], -static_cast<float>(first + i - begin + 1)) << "frame " << i;
    }
}

void expect_silent(const std::vector<float>& out, std::size_t begin, std::size_t end) {
    for (std::size_t i = 2 * begin; i < 2 * end; ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
}

struct ReadCase {
    const char* name;
    std::vector<std::size_t> blocks;  // frames of each appended block
    std::size_t request;
    std::size_t audio;       // frames of audio in the answer
    std::size_t left;        // frames queued afterwards
    std::size_t front_left;  // frames of the front block afterwards
};

TEST(LiveBlockQueue, HandsOutExactlyTheFramesAsked) {
    const std::vector<ReadCase> cases = {
        {"nothing arrived yet", {}, 2048, 0, 0, 0},
        {"short queue padded with silence", {1000}, 2048, 1000, 0, 0},
        {"large front block split", {4096}, 1024, 1024, 3072, 3072},
        {"whole blocks then part of the next", {1000, 1000, 4096}, 2048, 2048, 4048, 4048},
        {"exact fit", {1024, 1024}, 2048, 2048, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveBlockQueue queue(480000, 4096);
        std::size_t next = 0;
        for (std::size_t frames : c.blocks) {
            auto block = numbered_block(next, frames);
            queue.append(block.data(), frames);
            next += frames;
        }
        std::size_t audio = 0;
        auto out = read(queue, c.request, &audio);
        ASSERT_EQ(out.size(), c.request * 2);
        EXPECT_EQ(audio, c.audio);
        expect_numbered(out, 0, c.audio, 0);
        expect_silent(out, c.audio, c.request);
        EXPECT_EQ(queue.frames(), c.left);
        EXPECT_EQ(queue.front_block_frames(), c.front_left);
        EXPECT_EQ(queue.has_data(), c.left > 0);
    }
}

TEST(LiveBlockQueue, RestOfASplitBlockComesNext) {
    LiveBlockQueue queue(480000, 4096);
    auto block = numbered_block(0, 4096);
    queue.append(block.data(), 4096);
    read(queue, 1024);
    auto out = read(queue, 3072);
    expect_numbered(out, 0, 3072, 1024);
    EXPECT_FALSE(queue.has_data());
}

// Ten seconds at 48000 Hz with nobody reading: never more than 480000
// frames after an append, whole blocks dropped oldest first, the newest
// audio intact across the wrap of the storage.
TEST(LiveBlockQueue, KeepsTheNewestTenSecondsOfAStream) {
    const std::size_t limit = 48000 * 10;
    LiveBlockQueue queue(limit, 4096);
    std::size_t next = 0;
    for (int i = 0; i < 300; ++i) {
        const std::size_t frames = i == 150 ? 1000 : 4096;  // one short last block of a decoder
        auto block = numbered_block(next, frames);
        queue.append(block.data(), frames);
        next += frames;
        ASSERT_LE(queue.frames(), limit) << "after block " << i;
    }
    const std::size_t kept = queue.frames();
    EXPECT_GT(kept, limit - 4096);
    auto out = read(queue, kept);
    expect_numbered(out, 0, kept, next - kept);
}

TEST(LiveBlockQueue, KeepsTheNewestFourCapturedBlocks) {
    LiveBlockQueue queue(4 * 2048, 2048, 2048);
    for (std::size_t i = 0; i < 10; ++i) {
        auto block = numbered_block(i * 2048, 2048);
        queue.append(block.data(), 2048);
    }
    EXPECT_EQ(queue.frames(), 4u * 2048);
    auto out = read(queue, 4 * 2048);
    expect_numbered(out, 0, 4 * 2048, 6 * 2048);
}

// Silence until one block has been queued; an underrun later does not wait
// for a new prefill; clearing (a stop) re-arms it.
TEST(LiveBlockQueue, PrefillsOnceUntilCleared) {
    LiveBlockQueue queue(4 * 2048, 2048, 2048);
    std::size_t audio = 1;
    auto half = numbered_block(0, 1024);
    queue.append(half.data(), 1024);
    read(queue, 512, &audio);
    EXPECT_EQ(audio, 0u);
    EXPECT_EQ(queue.frames(), 1024u) << "nothing is taken before the prefill";

    auto rest = numbered_block(1024, 1024);
    queue.append(rest.data(), 1024);
    auto out = read(queue, 512, &audio);
    EXPECT_EQ(audio, 512u);
    expect_numbered(out, 0, 512, 0);

    read(queue, 4096, &audio);  // underrun: 1536 frames, then silence
    EXPECT_EQ(audio, 1536u);
    auto small = numbered_block(5000, 100);
    queue.append(small.data(), 100);
    out = read(queue, 512, &audio);
    EXPECT_EQ(audio, 100u) << "an underrun does not re-arm the prefill";
    expect_numbered(out, 0, 100, 5000);

    queue.clear();
    EXPECT_EQ(queue.frames(), 0u);
    queue.append(small.data(), 100);
    read(queue, 512, &audio);
    EXPECT_EQ(audio, 0u) << "clearing re-arms the prefill";
}

}  // namespace
}  // namespace tarvio
