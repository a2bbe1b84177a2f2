// MainFrame: what the deck and transport commands need to know about
// recording. The master and per-deck recording commands themselves come
// with the recorder and fill in these operations.
#include "audio/deck.h"
#include "audio/mixer.h"
#include "audio/recorder.h"
#include "gui/main_frame.h"

namespace tarvio {

bool MainFrame::_is_deck_recording(const Deck& deck) const {
    return mixer && mixer->_deck_recorder_tap(deck.deck_id) != nullptr;
}

void MainFrame::_stop_deck_recording(Deck& deck) {
    mixer->_set_deck_recorder_tap(deck.deck_id, nullptr);
}

void MainFrame::_stop_master_recording_quietly() {
    if (!recorder || !recorder->is_recording())
        return;
    // The window is going: the file is finished, nobody is told.
    recorder->on_recording_stopped = nullptr;
    recorder->stop_recording();
}

void MainFrame::_on_toggle_deck_recording(Deck& /*deck*/) {}

void MainFrame::_on_selected_deck_toggle_recording(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (deck && deck->state_value() != Deck::State::empty)
        _on_toggle_deck_recording(*deck);
}

}  // namespace tarvio
