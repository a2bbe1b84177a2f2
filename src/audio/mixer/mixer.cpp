// Mixer: construction, clean-up and access to the decks.
#include "audio/mixer/mixer.h"

#include "audio/effects/effect_chain.h"
#include "utils/audio_loggers.h"

namespace tarvio {

// Members start in declaration order, and from here on num_decks means the clamped member, not the
// parameter. A buffer_size of 0 or less still gives a one-frame capacity, and the scratch blocks
// hold interleaved stereo, so they are twice that size.
Mixer::Mixer(AudioEngine& engine, int num_decks, std::shared_ptr<AudioTap> recorder,
             std::shared_ptr<AudioTap> streamer, std::shared_ptr<AudioTap> loudness)
    : audio_engine(engine),
      num_decks(num_decks > 0 ? num_decks : 1),
      recorder(std::move(recorder)),
      streamer(std::move(streamer)),
      loudness(std::move(loudness)),
      releaser_(std::make_shared<DeferredReleaser>()),
      master_effects_(std::make_shared<EffectChain>(engine.sample_rate)),
      _loaded_audio_cache(this->num_decks, releaser_),
      block_capacity_(static_cast<std::size_t>(engine.buffer_size > 0 ? engine.buffer_size : 1)),
      master_block_(block_capacity_ * 2, 0.0f),
      deck_block_(block_capacity_ * 2, 0.0f),
      deck_events_(std::make_shared<DeckEventNotifier>()),
      recorders_(this->num_decks, releaser_),
      renderer_(decks_, _loaded_audio_cache, recorders_, block_capacity_),
      intro_([&engine](const std::string& path) { return engine.load_audio_file(path); }, releaser_,
             block_capacity_),
      automatic_(
          *this, renderer_, intro_, releaser_,
          [this](int old_index, int new_index) { call_active_deck_hook_(old_index, new_index); }),
      multiroom_(*this, renderer_, releaser_,
                 [this](const std::string& text) { _emit_routing_warning(text); }) {
    decks_.reserve(static_cast<std::size_t>(this->num_decks));
    for (int i = 0; i < this->num_decks; ++i) {
        // Deck ids are 1-based, so get_deck_by_id(n) finds decks_[n-1].
        auto deck = std::make_unique<Deck>(i + 1, engine.sample_rate, engine.buffer_size, releaser_,
                                           deck_events_);
        deck->effects = std::make_shared<EffectChain>(engine.sample_rate);
        // Intro clips are decoded as soon as a deck gets one.
        deck->on_intro_file_change = [this](int, const std::optional<std::string>& path) {
            // A cleared intro path (nullopt) asks for no decode.
            if (path)
                intro_.request(*path);
        };
        decks_.push_back(std::move(deck));
    }
    // This runs only after every deck is in decks_, so the output it starts finds all of them.
    _apply_output_mode();
}

Mixer::~Mixer() {
    cleanup();
    // Ends of files rendered last still reach the hooks, while the decks exist.
    deck_events_->stop();
}

// Any index outside 0 ... num_decks-1 gives null rather than reaching past decks_.
Deck* Mixer::get_deck(int index) const {
    if (index < 0 || index >= num_decks)
        return nullptr;
    return decks_[static_cast<std::size_t>(index)].get();
}

void Mixer::cleanup() {
    stop_all_deck_recordings();
    if (streamer) {
        // An error from the streamer is only logged, so automatic switching, multiroom, the output
        // and the caches are still stopped and emptied.
        try {
            streamer->shutdown();
        } catch (const std::exception& e) {
            mixer_log()->error("Error stopping live stream: {}", e.what());
        }
    }
    automatic_.stop();
    multiroom_.stop();
    _stop_global_playback();
    _loaded_audio_cache.clear();
    intro_.clear();
}

void Mixer::call_active_deck_hook_(int old_index, int new_index) {
    if (!on_active_deck_change)
        return;
    // Exceptions from the hook are logged here, so a throwing hook never leaves the constructor's
    // switch callback or the switching thread.
    try {
        on_active_deck_change(old_index, new_index);
    } catch (const std::exception& e) {
        mixer_log()->error("Error in active deck callback: {}", e.what());
    }
}

}  // namespace tarvio
