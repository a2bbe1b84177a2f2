// Mixer: construction, clean-up and access to the decks.
#include "audio/mixer.h"

#include "audio/audio_loggers.h"
#include "audio/effects/effect_chain.h"

namespace tarvio {

// `this->num_decks` is the clamped member, not the parameter: a count of 0 gives one deck. A
// buffer_size of 0 gives a capacity of 1, so each scratch block has 2 floats. Members start in
// declaration order, so releaser_ exists before the cache and decks take it.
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
      deck_tap_owners_(static_cast<std::size_t>(this->num_decks)),
      deck_taps_(new std::atomic<AudioTap*>[static_cast<std::size_t>(this->num_decks)]) {
    decks_.reserve(static_cast<std::size_t>(this->num_decks));
    for (int i = 0; i < this->num_decks; ++i) {
        auto deck =
            std::make_unique<Deck>(i + 1, engine.sample_rate, engine.buffer_size, releaser_);
        deck->effects = std::make_shared<EffectChain>(engine.sample_rate);
        decks_.push_back(std::move(deck));
        // Every render-side recorder pointer starts null, meaning the deck feeds no recorder.
        deck_taps_[static_cast<std::size_t>(i)].store(nullptr);
    }
    // Called last, once every deck and chain exists, because it can start the master output that
    // renders from them.
    _apply_output_mode();
}

Mixer::~Mixer() {
    cleanup();
}

// Any index outside 0 to num_decks - 1, negative ones included, gives null instead of indexing out
// of range.
Deck* Mixer::get_deck(int index) const {
    if (index < 0 || index >= num_decks)
        return nullptr;
    return decks_[static_cast<std::size_t>(index)].get();
}

void Mixer::cleanup() {
    stop_all_deck_recordings();
    if (streamer) {
        try {
            // An exception from the streamer is logged and not rethrown, so the remaining shutdown
            // steps still run, also when called from the destructor.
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

}  // namespace tarvio
