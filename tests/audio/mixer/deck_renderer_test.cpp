// DeckRenderer's look at the next deck: the samples a deck's next block
// starts with, always inside the deck's decoded file.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decks/deck.h"
#include "audio/decoding/decoded_audio_cache.h"
#include "audio/mixer/deck_recorders.h"
#include "audio/mixer/deck_renderer.h"
#include "audio/realtime/deferred_releaser.h"

namespace tarvio {
namespace {

TEST(DeckRenderer, UpcomingIsTheStartOfTheNextSliceInsideTheFile) {
    constexpr std::size_t kFrames = 2048;
    constexpr std::int64_t kLength = 10000;
    auto releaser = std::make_shared<DeferredReleaser>();
    std::vector<std::unique_ptr<Deck>> decks;
    decks.push_back(std::make_unique<Deck>(1, 48000, kFrames, releaser));
    decks.push_back(std::make_unique<Deck>(2, 48000, kFrames, releaser));
    DecodedAudioCache cache(2, releaser);
    DeckRecorders recorders(2, releaser);
    DeckRenderer renderer(decks, cache, recorders, kFrames);
    auto audio = std::make_shared<DecodedAudio>();
    audio->sample_rate = 48000;
    audio->samples.assign(static_cast<std::size_t>(kLength) * 2, 0.5f);
    cache.store(1, std::make_shared<FileReader>(audio));
    const float* start = audio->samples.data();

    struct Case {
        std::int64_t position;
        std::size_t offset, count;  // in samples
    } cases[] = {
        {0, 0, kFrames * 2},           {5000, 10000, kFrames * 2},
        {9000, 18000, 2000},        // the end of the file comes first
        {kLength, 0, kFrames * 2},  // at the end: a loop starts again there
        {kLength + 7, 0, kFrames * 2},
    };
    DeferredReleaser::ReaderScope scope(*releaser);
    for (const auto& c : cases) {
        decks[0]->position.set(c.position);
        const block_math::Upcoming next = renderer.upcoming(0, kFrames);
        EXPECT_EQ(next.samples, start + c.offset) << c.position;
        EXPECT_EQ(next.count, c.count) << c.position;
    }
    // No decoded audio, or no such deck: nothing.
    EXPECT_EQ(renderer.upcoming(1, kFrames).count, 0u);
    EXPECT_EQ(renderer.upcoming(2, kFrames).count, 0u);
}

}  // namespace
}  // namespace tarvio
