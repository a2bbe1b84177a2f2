// A deck and the master with a real VST3 plug-in on their chains: the
// render thread allocates and releases nothing, also while parameters move
// and a slot is added, switched and removed between blocks.
#include <thread>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/mixer_fixture.h"
#include "audio/realtime/realtime_log.h"
#include "support/allocation_counter.h"
#include "audio/plugins/test_bundles.h"

namespace tarvio {
namespace {

class Vst3RenderAllocation : public test::MixerFixture {};

TEST_F(Vst3RenderAllocation, PluginsOnTheBoardAllocateNothingOnTheRenderThread) {
    const std::string effects = test::test_bundle("TarvioTestEffects");
    // The deck plays in a loop so every callback below has sound to run through both chains.
    Deck& deck = give_audio(0, test::sine(48000 * 4, 440.0, 48000));
    deck.set_loop(true);
    deck.play();
    EffectChain& chain = *deck.effects;
    chain.enabled = true;
    ASSERT_EQ(chain.add_vst(effects), std::nullopt);
    ASSERT_EQ(chain.add_vst(effects, std::string("Tarvio Mono Invert")), std::nullopt);
    mixer.master_effects().enabled = true;
    ASSERT_EQ(mixer.master_effects().add_vst(effects), std::nullopt);
    recorder->keep = false;
    streamer->keep = false;

    // Heap use is counted only on the render thread and only between the two switches, so the
    // changes made on the test thread between runs are not counted.
    auto run_blocks = [&](int blocks) {
        const long before = test::counted_heap_use();
        std::thread render_thread([&] {
            std::vector<float> out(2048 * 2);
            test::count_heap_use_on_this_thread(true);
            for (int b = 0; b < blocks; ++b)
                mixer._audio_callback(out.data(), 2048, nullptr, 0);
            test::count_heap_use_on_this_thread(false);
        });
        render_thread.join();
        return test::counted_heap_use() - before;
    };

    // Each run must allocate and release nothing: first with the initial slots, then after
    // parameter writes, after a slot is switched off, added and moved, and after a removal.
    EXPECT_EQ(run_blocks(50), 0);
    chain.set_vst_param(0, "gain", Value{-12.0});
    chain.set_vst_param(0, "tone", Value{std::string("Low")});
    chain.set_vst_param(1, "level", Value{0.5});
    EXPECT_EQ(run_blocks(50), 0) << "after parameter changes";
    chain.enable_vst(1, false);
    ASSERT_EQ(chain.add_vst(effects), std::nullopt);
    chain.move_vst(2, -1);
    EXPECT_EQ(run_blocks(50), 0) << "after slot changes";
    chain.remove_vst(0);
    EXPECT_EQ(run_blocks(50), 0) << "after a removal";
    // The realtime log is flushed here, on the test thread, after all counted rendering.
    RealtimeLog::instance().flush();
}

}  // namespace
}  // namespace tarvio
