// A chain changed on one thread while another thread renders it: every
// block runs one whole board, the output stays finite, replaced boards and
// plug-ins are released off the render thread, and the render thread never
// touches the heap.
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/effects/effect_chain.h"
#include "audio/realtime/deferred_releaser.h"
#include "support/allocation_counter.h"
#include "audio/effects/fake_plugin.h"
#include "audio/effects/signal.h"

namespace tarvio {
namespace {

using namespace test;

constexpr int kRate = 48000;
constexpr std::size_t kFrames = 256;

// Renders `chain` block after block on its own thread until destroyed,
// handing every output block to `check` (which runs on that thread).
template <typename Check>
class RenderLoop {
  public:
    RenderLoop(EffectChain& chain, std::vector<float> input, Check check)
        : chain_(chain), input_(std::move(input)), block_(input_.size()), check_(check) {
        thread_ = std::thread([this] { run_(); });
        wait_for_blocks(1);
    }
    ~RenderLoop() { stop(); }

    /// Ends the loop; returns the heap allocations and releases the render
    /// thread made.
    long stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        return heap_use_.load();
    }

    /// Waits until `count` more blocks have been rendered than now.
    void wait_for_blocks(long count) const {
        const long target = blocks_.load() + count;
        while (blocks_.load() < target)
            std::this_thread::yield();
    }
    long blocks() const { return blocks_.load(); }

  private:
    void run_() {
        const long before = counted_heap_use();
        count_heap_use_on_this_thread(true);
        while (!stop_.load()) {
            std::memcpy(block_.data(), input_.data(), input_.size() * sizeof(float));
            chain_.process(block_.data(), kFrames);
            check_(block_.data());
            blocks_.fetch_add(1);
        }
        count_heap_use_on_this_thread(false);
        heap_use_.store(counted_heap_use() - before);
    }

    EffectChain& chain_;
    const std::vector<float> input_;
    std::vector<float> block_;
    Check check_;
    std::atomic<bool> stop_{false};
    std::atomic<long> blocks_{0};
    std::atomic<long> heap_use_{-1};
    std::thread thread_;
};

std::shared_ptr<FakePlugin> scaling_plugin(float factor, bool instrument = false) {
    auto plugin = std::make_shared<FakePlugin>("Scale", instrument);
    plugin->factor = factor;
    return plugin;
}

VstSlot slot_of(std::shared_ptr<FakePlugin> plugin, bool enabled = true) {
    return VstSlot{"/p/scale.vst3",   "/p/scale.vst3", std::nullopt,
                   std::move(plugin), enabled,         "Scale"};
}

TEST(EffectChainRealtime, EveryBlockRunsOneWholeBoard) {
    // Plug-ins that scale by powers of two: a block that ran one board is
    // the input (a constant) times a power of two in every sample; a block
    // that saw half of one board and half of another, or a stage freed
    // under it, is not.
    constexpr float kInput = 1.0f / 1024.0f;
    std::atomic<long> torn{0};
    auto check = [&torn](const float* block) {
        const float first = block[0];
        bool ok = std::isfinite(first) && first > 0.0f;
        if (ok) {
            const double exponent = std::log2(first / kInput);
            ok = exponent == std::round(exponent) && std::fabs(exponent) <= 8.0;
        }
        for (std::size_t i = 1; ok && i < 2 * kFrames; ++i)
            ok = block[i] == first;
        if (!ok)
            torn.fetch_add(1);
    };

    auto releaser = std::make_shared<DeferredReleaser>();
    EffectChain chain(kRate, releaser);
    chain.enabled = true;
    std::weak_ptr<FakePlugin> first_plugin;
    {
        RenderLoop loop(chain, std::vector<float>(2 * kFrames, kInput), check);
        for (int round = 0; round < 400; ++round) {
            switch (round % 8) {
                case 0: {
                    auto plugin = scaling_plugin(2.0f);
                    if (round == 0)
                        first_plugin = plugin;
                    chain._add_slot(slot_of(std::move(plugin)));
                    break;
                }
                case 1:
                    chain._add_slot(slot_of(scaling_plugin(0.25f)));
                    break;
                case 2:
                    chain._add_slot(slot_of(scaling_plugin(16.0f), false));  // left out
                    break;
                case 3:
                    chain._add_slot(slot_of(nullptr));  // nothing loaded: left out
                    break;
                case 4:
                    chain.enabled = !chain.enabled;
                    break;
                case 5:
                    chain._add_slot(slot_of(scaling_plugin(4.0f)));
                    break;
                case 6:
                    chain.enabled = true;
                    break;
                default: {
                    // Drops every slot: the plug-ins live on in the board
                    // retired by this change until no block runs it.
                    Record record;
                    record.set("enabled", Value{true});
                    chain.from_dict(record);
                    break;
                }
            }
            loop.wait_for_blocks(2);
        }
        EXPECT_GT(loop.blocks(), 800);
    }
    EXPECT_EQ(torn.load(), 0);
    releaser->wait_until_empty();
    EXPECT_EQ(releaser->pending(), 0u);
    EXPECT_TRUE(first_plugin.expired());  // released with its last board
}

TEST(EffectChainRealtime, SwitchesParametersAndSlotsNeverTouchTheRenderThreadsHeap) {
    std::atomic<long> not_finite{0};
    auto check = [&not_finite](const float* block) {
        for (std::size_t i = 0; i < 2 * kFrames; ++i)
            if (!std::isfinite(block[i])) {
                not_finite.fetch_add(1);
                return;
            }
    };

    // Each parameter swept from one end of the dialog's range to the other.
    struct Sweep {
        void (EffectChain::*set)(std::initializer_list<EffectParam>);
        std::string_view name;
        double low;
        double high;
    };
    const Sweep sweeps[] = {
        {&EffectChain::set_reverb_param, "room_size", 0.0, 1.0},
        {&EffectChain::set_reverb_param, "wet_level", 0.0, 1.0},
        {&EffectChain::set_delay_param, "delay_seconds", 0.0, 2.0},
        {&EffectChain::set_delay_param, "feedback", 0.0, 0.95},
        {&EffectChain::set_chorus_param, "rate_hz", 0.1, 10.0},
        {&EffectChain::set_chorus_param, "depth", 0.0, 1.0},
        {&EffectChain::set_compressor_param, "threshold_db", -60.0, 0.0},
        {&EffectChain::set_compressor_param, "attack_ms", 0.1, 100.0},
        {&EffectChain::set_limiter_param, "threshold_db", -30.0, 0.0},
        {&EffectChain::set_gain_param, "gain_db", -24.0, 24.0},
    };

    auto releaser = std::make_shared<DeferredReleaser>();
    EffectChain chain(kRate, releaser);
    chain.enabled = true;
    long heap_use = -1;
    {
        RenderLoop loop(chain, noise(2 * kFrames, 0.5, 3), check);
        for (int round = 0; round < 600; ++round) {
            const auto& names = EffectChain::kEffectNames;
            chain.enable_effect(names[round % names.size()], round % 3 != 0);
            const Sweep& sweep = sweeps[round % std::size(sweeps)];
            const double t = (round % 11) / 10.0;
            (chain.*sweep.set)({{sweep.name, sweep.low + t * (sweep.high - sweep.low)}});
            chain.set_eq_param(round % 2 ? "low" : "high", {{"gain_db", 12.0 - (round % 25)}});
            if (round % 50 == 0)
                chain._add_slot(slot_of(scaling_plugin(0.5f)));
            if (round % 97 == 0)
                chain.from_dict(chain.to_dict());
            loop.wait_for_blocks(1);
        }
        EXPECT_GT(chain.board_size(), 0u);
        heap_use = loop.stop();
    }
    EXPECT_EQ(heap_use, 0);
    EXPECT_EQ(not_finite.load(), 0);
}

}  // namespace
}  // namespace tarvio
