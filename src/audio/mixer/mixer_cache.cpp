// Mixer: the set of file readers and the preparation of decks.
#include "audio/mixer/mixer.h"

namespace tarvio {

// A stream deck counts as loaded only with a handler. A deck with a cache entry returns at once
// without reopening. Otherwise it needs a path and a reader the engine can open.
bool Mixer::ensure_deck_loaded(Deck& deck) {
    if (deck.is_stream())
        return deck.stream_handler() != nullptr;
    if (_loaded_audio_cache.contains(deck.deck_id))
        return true;
    auto path = deck.file_path();
    if (!path)
        return false;
    auto reader = audio_engine.open_file_reader(*path);
    if (!reader)
        return false;
    install_deck_reader(deck.deck_id, std::move(reader));
    return true;
}

// For an unknown deck id nothing changes, so the deck and the cache entry never disagree. The deck
// gets a copy of the pointer before the cache takes it.
void Mixer::install_deck_reader(int deck_id, std::shared_ptr<FileReader> reader) {
    Deck* deck = get_deck_by_id(deck_id);
    if (!deck)
        return;
    deck->set_reader(reader);
    _loaded_audio_cache.store(deck_id, std::move(reader));
}

void Mixer::install_deck_audio(int deck_id, std::shared_ptr<const DecodedAudio> audio) {
    // Null stays null, which drops the deck's reader and its cache entry.
    install_deck_reader(deck_id, audio ? std::make_shared<FileReader>(std::move(audio)) : nullptr);
}

double Mixer::get_deck_duration_seconds(const Deck& deck) const {
    if (deck.is_stream())
        return 0.0;
    if (auto reader = _loaded_audio_cache.get(deck.deck_id)) {
        // The duration is frames over the rate: 441000 frames at 44100 Hz gives 10 s. A rate of 0
        // or less gives 0 rather than dividing by it.
        return audio_engine.sample_rate > 0
                   ? static_cast<double>(reader->length()) / audio_engine.sample_rate
                   : 0.0;
    }
    // With no cache entry, the deck's own duration is used.
    return deck.get_duration_seconds();
}

}  // namespace tarvio
