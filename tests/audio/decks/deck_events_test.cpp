// What happens to decks on the render thread (the end of a file: the state
// change and the end of playback) reaches their hooks on the notifier's
// thread, never on the render thread, in the order it happened, with
// nothing lost when every one of 128 decks ends in the same block.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/mixer_fixture.h"

namespace tarvio {
namespace {

class DeckEvents : public test::MixerFixture {
  protected:
    DeckEvents() : MixerFixture(256, 128) {}
};

TEST_F(DeckEvents, EndsOfFilesReachTheHooksOffTheRenderThreadInOrder) {
    struct Heard {
        std::thread::id thread;
        int deck;
        std::string what;
    };
    std::mutex mutex;
    std::vector<Heard> heard;
    auto note = [&](int deck, std::string what) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back({std::this_thread::get_id(), deck, std::move(what)});
    };
    for (int i = 0; i < mixer.num_decks; ++i) {
        Deck& deck = give_audio(i, constant(100, 0.01f));  // shorter than a block
        deck.play();
        deck.on_state_change = [&note](int id, Deck::State from, Deck::State to) {
            note(id, std::string(Deck::state_text(from)) + ">" + std::string(Deck::state_text(to)));
        };
        deck.on_playback_end = [&note](int id) { note(id, "end"); };
    }
    std::thread::id render_thread_id;
    std::thread render_thread([&] {
        render_thread_id = std::this_thread::get_id();
        render();  // the files' last frames
        render();  // every deck ends in this block
    });
    render_thread.join();
    mixer.deck_events().wait_delivered();

    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(heard.size(), 2u * 128u);
    for (int i = 0; i < 128; ++i) {
        const Heard& change = heard[static_cast<std::size_t>(2 * i)];
        const Heard& end = heard[static_cast<std::size_t>(2 * i + 1)];
        EXPECT_EQ(change.deck, i + 1);
        EXPECT_EQ(change.what, "playing>loaded");
        EXPECT_EQ(end.deck, i + 1);
        EXPECT_EQ(end.what, "end");
        EXPECT_NE(change.thread, render_thread_id);
        EXPECT_NE(end.thread, render_thread_id);
    }
    EXPECT_EQ(mixer.deck_events().dropped(), 0u);
    EXPECT_FALSE(mixer.is_any_playing());
}

}  // namespace
}  // namespace tarvio
