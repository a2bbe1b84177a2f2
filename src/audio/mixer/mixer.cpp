// Mixer: construction, clean-up and access to the decks.
#include "audio/mixer/mixer.h"

#include <chrono>

#include "audio/effects/effect_chain.h"
#include "audio/engine/audio_loggers.h"
#include "audio/mixer/steady_switch_clock.h"

namespace tarvio {

Mixer::Mixer(AudioEngine& engine, int num_decks, std::shared_ptr<AudioTap> recorder,
             std::shared_ptr<AudioTap> streamer)
    : audio_engine(engine),
      num_decks(num_decks > 0 ? num_decks : 1),
      recorder(std::move(recorder)),
      streamer(std::move(streamer)),
      releaser_(std::make_shared<DeferredReleaser>()),
      master_effects_(std::make_shared<EffectChain>(engine.sample_rate)),
      _loaded_audio_cache(this->num_decks, releaser_),
      block_capacity_(static_cast<std::size_t>(engine.buffer_size > 0 ? engine.buffer_size : 1)),
      _master_block(block_capacity_ * 2, 0.0f),
      _deck_block(block_capacity_ * 2, 0.0f),
      _spare_block(block_capacity_ * 2, 0.0f),
      _crossfade_block(block_capacity_ * 2, 0.0f),
      _intro_block(block_capacity_ * 2, 0.0f),
      _multiroom_virtual(block_capacity_ * 2, 0.0f),
      switch_clock_owner_(std::make_shared<SteadySwitchClock>()),
      intro_cache_([&engine](const std::string& path) { return engine.load_audio_file(path); }),
      deck_routes_(static_cast<std::size_t>(this->num_decks)),
      deck_needed_(static_cast<std::size_t>(this->num_decks), 0),
      deck_open_failed_(static_cast<std::size_t>(this->num_decks), 0),
      deck_outputs_(static_cast<std::size_t>(this->num_decks), -1),
      routing_limiter_(2 * this->num_decks + 1),
      deck_tap_owners_(static_cast<std::size_t>(this->num_decks)),
      deck_taps_(new std::atomic<AudioTap*>[static_cast<std::size_t>(this->num_decks)]) {
    switch_clock_.store(switch_clock_owner_.get());
    // Room for one output per deck plus the master device: the render loop
    // never grows these while it plays.
    _multiroom_workers.reserve(static_cast<std::size_t>(this->num_decks) + 1);
    open_failures_.reserve(static_cast<std::size_t>(this->num_decks) + 1);
    decks_.reserve(static_cast<std::size_t>(this->num_decks));
    for (int i = 0; i < this->num_decks; ++i) {
        auto deck =
            std::make_unique<Deck>(i + 1, engine.sample_rate, engine.buffer_size, releaser_);
        deck->effects = std::make_shared<EffectChain>(engine.sample_rate);
        // Intro clips are decoded as soon as a deck gets one.
        deck->on_intro_file_change = [this](int, const std::optional<std::string>& path) {
            if (path)
                intro_cache_.request(*path);
        };
        decks_.push_back(std::move(deck));
        deck_taps_[static_cast<std::size_t>(i)].store(nullptr);
    }
    _apply_output_mode();
}

Mixer::~Mixer() {
    cleanup();
}

Deck* Mixer::get_deck(int index) const {
    if (index < 0 || index >= num_decks)
        return nullptr;
    return decks_[static_cast<std::size_t>(index)].get();
}

void Mixer::cleanup() {
    stop_all_deck_recordings();
    if (streamer) {
        try {
            streamer->shutdown();
        } catch (const std::exception& e) {
            mixer_log()->error("Error stopping live stream: {}", e.what());
        }
    }
    _stop_automatic_switching();
    _stop_multiroom_playback();
    _stop_global_playback();
    _loaded_audio_cache.clear();
    _clear_intro_clips();
}

void Mixer::join_stopping_(std::thread& thread, const std::atomic<bool>& ended, const char* what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!ended.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!ended.load())
        mixer_log()->warn("The {} thread did not end within 1 second; waiting for it", what);
    thread.join();
}

}  // namespace tarvio
