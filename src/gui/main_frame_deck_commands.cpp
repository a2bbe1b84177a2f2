// MainFrame: the deck commands' window handlers, which hand the deck to
// DeckCommands, and the active-deck panel's volume, balance, mute and loop.
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "gui/deck_commands.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"

namespace tarvio {

// Hands the deck to DeckCommands, which owns the rule; the window keeps only the handler.
void MainFrame::_apply_new_source_rule(Deck& deck) {
    deck_commands_->_apply_new_source_rule(deck);
}

// Each of these per-deck handlers passes the given deck straight to DeckCommands, which shows its
// own choosers and reports.
void MainFrame::_on_deck_load_file(Deck& deck) {
    deck_commands_->load_file(deck);
}

void MainFrame::_on_deck_load_url(Deck& deck) {
    deck_commands_->load_url(deck);
}

void MainFrame::_on_deck_load_soundcard_input(Deck& deck) {
    deck_commands_->load_soundcard_input(deck);
}

void MainFrame::_on_deck_set_intro_file(Deck& deck) {
    deck_commands_->set_intro_file(deck);
}

void MainFrame::_on_deck_clear_intro_file(Deck& deck) {
    deck_commands_->clear_intro_file(deck);
}

// Menu events carry no deck, so the selected deck is looked up; with none selected the command
// does nothing.
void MainFrame::_on_selected_deck_load_file(wxCommandEvent& /*event*/) {
    if (Deck* deck = _get_selected_deck())
        _on_deck_load_file(*deck);
}

void MainFrame::_on_selected_deck_load_url(wxCommandEvent& /*event*/) {
    if (Deck* deck = _get_selected_deck())
        _on_deck_load_url(*deck);
}

void MainFrame::_on_selected_deck_load_soundcard_input(wxCommandEvent& /*event*/) {
    if (Deck* deck = _get_selected_deck())
        _on_deck_load_soundcard_input(*deck);
}

void MainFrame::_on_selected_deck_set_intro_file(wxCommandEvent& /*event*/) {
    if (Deck* deck = _get_selected_deck())
        _on_deck_set_intro_file(*deck);
}

void MainFrame::_on_selected_deck_clear_intro_file(wxCommandEvent& /*event*/) {
    if (Deck* deck = _get_selected_deck())
        _on_deck_clear_intro_file(*deck);
}

// Rename and unload act on the selected deck through DeckCommands.
void MainFrame::_on_active_rename() {
    if (Deck* deck = _get_selected_deck())
        deck_commands_->rename(*deck);
}

void MainFrame::_on_active_unload() {
    if (Deck* deck = _get_selected_deck())
        deck_commands_->unload(*deck);
}

// The deck flips its own loop state, then the deck panel is redrawn from that new state.
void MainFrame::_on_active_toggle_loop() {
    if (Deck* deck = _get_selected_deck()) {
        deck->toggle_loop();
        _update_deck_panel(deck->deck_id);
    }
}

void MainFrame::_on_active_toggle_mute() {
    if (Deck* deck = _get_selected_deck()) {
        deck->toggle_mute();
        _update_deck_panel(deck->deck_id);
    }
}

// The slider gives a percent that is shown on the label and scaled to a gain for the deck: 75
// becomes 0.75. Marking the project modified makes the unsaved-changes check ask on New, Open or
// close.
void MainFrame::_on_active_volume_change(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    const int value = active_deck_panel_->active_volume_slider()->GetValue();
    _set_active_volume_value_label(value);
    deck->set_volume(value / 100.0);
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

// Same path as volume: a slider value of 25 becomes a balance of 0.25 for the deck.
void MainFrame::_on_active_balance_change(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    const int value = active_deck_panel_->active_balance_slider()->GetValue();
    _set_active_balance_value_label(value);
    deck->set_balance(value / 100.0);
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

// The deck takes the check box's state rather than flipping its own, so box and deck cannot drift
// apart.
void MainFrame::_on_active_mute_change(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    deck->set_mute(active_deck_panel_->active_mute_cb()->GetValue());
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

// Loop follows the check box the same way, then the panel is redrawn and the project marked
// modified.
void MainFrame::_on_active_loop_change(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    deck->set_loop(active_deck_panel_->active_loop_cb()->GetValue());
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

}  // namespace tarvio
