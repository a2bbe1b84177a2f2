// Mixer: per-deck recordings, handed to DeckRecorders with the mixer's hooks.
#include "audio/mixer/mixer.h"

namespace tarvio {

void Mixer::set_recorder_config(const Record& config) {
    // recorders_ keeps the configuration; the mixer holds none of its own.
    recorders_.set_config(config);
}

bool Mixer::start_deck_recording(int deck_id, const std::string& output_folder) {
    // The deck is looked up here so that its name can be passed to recorders_; an unknown id
    // returns false at once.
    const Deck* deck = get_deck_by_id(deck_id);
    if (deck == nullptr)
        return false;
    // Each hook passes the deck id it is given on to the mixer's hook, and does so only when that
    // hook is set.
    return recorders_.start(
        deck_id, deck->name(), output_folder,
        [this](int id, const std::string& path) {
            if (on_deck_recording_started)
                on_deck_recording_started(id, path);
        },
        [this](int id, const std::string& path, std::int64_t frames) {
            if (on_deck_recording_stopped)
                on_deck_recording_stopped(id, path, frames);
        });
}

void Mixer::stop_deck_recording(int deck_id) {
    recorders_.stop(deck_id);
}

bool Mixer::is_deck_recording(int deck_id) const {
    return recorders_.is_recording(deck_id);
}

void Mixer::stop_all_deck_recordings() {
    recorders_.stop_all();
}

}  // namespace tarvio
