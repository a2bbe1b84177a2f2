// MainFrame: what the deck and transport commands need to know about
// recording, and the streamer's configuration. The recording and streaming commands
// themselves build on these.
#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "config/config_manager.h"
#include "gui/main_frame.h"

namespace tarvio {

bool MainFrame::_is_deck_recording(const Deck& deck) const {
    return mixer && mixer->is_deck_recording(deck.deck_id);
}

void MainFrame::_on_toggle_deck_recording(Deck& /*deck*/) {}

void MainFrame::_on_selected_deck_toggle_recording(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (deck && deck->state() != Deck::State::empty)
        _on_toggle_deck_recording(*deck);
}

Record MainFrame::_get_streaming_config() const {
    return AudioCore::streaming_config(*config_manager);
}

}  // namespace tarvio
