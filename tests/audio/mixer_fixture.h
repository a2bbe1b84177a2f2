// MixerFixture: a mixer on an engine whose output never starts, so the test
// calls the render function itself and compares exact samples; taps that
// keep what they receive; helpers to give decks decoded audio.
#pragma once

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "audio/realtime/audio_tap.h"
#include "support/temp_dir.h"

namespace tarvio::test {

/// A tap that keeps a copy of every block, or with `keep` off only counts
/// them (keeping allocates, counting does not).
class KeepingTap : public AudioTap {
  public:
    void push_block(const float* block, std::size_t frames) noexcept override {
        count.fetch_add(1);
        if (!keep.load())
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        blocks_.emplace_back(block, block + frames * 2);
    }
    std::atomic<bool> keep{true};
    std::atomic<int> count{0};
    void shutdown() override { ++shutdowns; }
    std::vector<std::vector<float>> blocks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_;
    }
    int shutdowns = 0;

  private:
    mutable std::mutex mutex_;
    std::vector<std::vector<float>> blocks_;
};

class MixerFixture : public testing::Test {
  protected:
    explicit MixerFixture(int buffer_size = 2048, int decks = 10)
        : engine(buffer_size, 48000),
          recorder(std::make_shared<KeepingTap>()),
          streamer(std::make_shared<KeepingTap>()),
          mixer(engine, decks, recorder, streamer) {
        std::ofstream(file) << "x";
    }

    /// Renders one block through the render function.
    std::vector<float> render(std::size_t frames = 0, unsigned long status = 0) {
        if (frames == 0)
            frames = static_cast<std::size_t>(engine.buffer_size);
        std::vector<float> out(frames * 2, 99.0f);
        mixer._audio_callback(out.data(), frames, nullptr, status);
        return out;
    }

    /// Loads deck `index` (0-based) with these frames, decoded and cached.
    Deck& give_audio(int index, std::vector<float> samples) {
        Deck& deck = *mixer.get_deck(index);
        EXPECT_TRUE(deck.load_file(file.string()));
        auto audio = std::make_shared<DecodedAudio>();
        audio->samples.assign(samples.begin(), samples.end());
        audio->sample_rate = engine.sample_rate;
        mixer.install_deck_audio(deck.deck_id, audio);
        return deck;
    }

    /// Changes the automatic-mode settings as the program does: read whole,
    /// changed, written back whole.
    template <typename Change>
    void change_automatic(Change change) {
        AutomaticSettings settings = mixer.automatic_switcher().settings();
        change(settings);
        mixer.automatic_switcher().set_settings(settings);
    }

    static std::vector<float> constant(std::size_t frames, float value) {
        return std::vector<float>(frames * 2, value);
    }

    TempDir dir{"tarvio-mixer"};
    std::filesystem::path file = dir / "track.wav";
    OfflineEngine engine;
    std::shared_ptr<KeepingTap> recorder;
    std::shared_ptr<KeepingTap> streamer;
    Mixer mixer;
};

}  // namespace tarvio::test
