// Mixer: the cache of decoded files and the preparation of decks.
#include "audio/mixer/mixer.h"

namespace tarvio {

bool Mixer::ensure_deck_loaded(Deck& deck) {
    if (deck.is_stream())
        return deck.stream_handler() != nullptr;
    if (_loaded_audio_cache.contains(deck.deck_id))
        return true;
    auto path = deck.file_path();
    if (!path)
        return false;
    auto audio = audio_engine.load_audio_file(*path);
    if (!audio)
        return false;
    install_deck_audio(deck.deck_id, std::move(audio));
    return true;
}

void Mixer::install_deck_audio(int deck_id, std::shared_ptr<const DecodedAudio> audio) {
    Deck* deck = get_deck_by_id(deck_id);
    if (!deck)
        return;
    deck->set_audio_data(audio);
    _loaded_audio_cache.store(deck_id, std::move(audio));
}

double Mixer::get_deck_duration_seconds(const Deck& deck) const {
    if (deck.is_stream())
        return 0.0;
    if (auto audio = _loaded_audio_cache.get(deck.deck_id)) {
        return audio_engine.sample_rate > 0
                   ? static_cast<double>(audio->frames()) / audio_engine.sample_rate
                   : 0.0;
    }
    return deck.get_duration_seconds();
}

}  // namespace tarvio
