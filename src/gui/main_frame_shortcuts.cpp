// MainFrame: the handlers of the window's keyboard table: deck selection by
// number and by step, mute and loop of the mixer's active deck, volume,
// balance and master volume steps, the load/rename/unload keys and the F6
// focus cycle between the window's three areas.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/mixer_panel.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// fmt::runtime is needed because the pattern is a translated string chosen at run time, not a
// compile-time literal that fmt could check.
std::string active_deck_message(const Deck& deck) {
    return fmt::format(fmt::runtime(_("Active deck: {}")), deck.name());
}

}  // namespace

// An index the mixer does not know returns early, so no status, speech or list change happens.
void MainFrame::_on_deck_shortcut(int deck_index) {
    Deck* deck = mixer->get_deck(deck_index);
    if (!deck)
        return;
    // set_active_deck reports whether an intro clip started, which decides whether the
    // announcement is spoken.
    const bool intro_started = mixer->set_active_deck(deck_index, /*trigger_switch_event=*/true);
    const std::string message = active_deck_message(*deck);
    _set_status(message);
    // An intro clip is playing: the announcement would talk over it.
    if (!intro_started)
        _speak(message);
    _sync_listbox_selection(deck_index);
}

// The index is read back from the mixer after the step, because next_deck and previous_deck choose
// the new deck themselves.
void MainFrame::_after_deck_step(bool intro_started) {
    const int index = mixer->active_deck_index.load();
    _sync_listbox_selection(index);
    if (Deck* deck = mixer->get_deck(index)) {
        const std::string message = active_deck_message(*deck);
        _set_status(message);
        if (!intro_started)
            _speak(message);
    }
}

void MainFrame::_on_next_deck(wxCommandEvent& /*event*/) {
    _after_deck_step(mixer->next_deck(std::nullopt, /*trigger_switch_event=*/true));
}

void MainFrame::_on_previous_deck(wxCommandEvent& /*event*/) {
    _after_deck_step(mixer->previous_deck(std::nullopt, /*trigger_switch_event=*/true));
}

// Mute is read back after toggling, so the spoken message states the new setting.
void MainFrame::_on_mute_active_deck(wxCommandEvent& /*event*/) {
    Deck* deck = mixer->get_deck(mixer->active_deck_index.load());
    if (!deck)
        return;
    deck->toggle_mute();
    const std::string pattern = deck->mute.load() ? _("Mute {} on") : _("Mute {} off");
    _speak(fmt::format(fmt::runtime(pattern), deck->name()));
    _update_deck_panel(deck->deck_id);
}

// As with mute: loop is read after toggling, so the message matches the new state.
void MainFrame::_on_loop_active_deck(wxCommandEvent& /*event*/) {
    Deck* deck = mixer->get_deck(mixer->active_deck_index.load());
    if (!deck)
        return;
    deck->toggle_loop();
    const std::string pattern = deck->loop.load() ? _("Loop {} on") : _("Loop {} off");
    _speak(fmt::format(fmt::runtime(pattern), deck->name()));
    _update_deck_panel(deck->deck_id);
}

void MainFrame::_on_shortcut_load_file(wxCommandEvent& event) {
    _on_selected_deck_load_file(event);
}

void MainFrame::_on_shortcut_load_url(wxCommandEvent& event) {
    _on_selected_deck_load_url(event);
}

void MainFrame::_on_shortcut_load_soundcard_input(wxCommandEvent& event) {
    _on_selected_deck_load_soundcard_input(event);
}

void MainFrame::_on_shortcut_rename(wxCommandEvent& /*event*/) {
    _on_active_rename();
}

// Unload runs only for a non-empty selected deck; an empty or missing deck leaves the key without
// effect.
void MainFrame::_on_shortcut_unload(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (deck && deck->state() != Deck::State::empty)
        _on_active_unload();
}

void MainFrame::_on_deck_volume_change(int step) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    const int value = std::clamp(fraction_to_percent(deck->volume.load()) + step, 0, 100);
    deck->set_volume(value / 100.0);
    active_deck_panel_->active_volume_slider()->SetValue(value);
    _update_deck_panel(deck->deck_id);
    _set_status(fmt::format(fmt::runtime(_("{}: Volume {}%")), deck->name(), value));
}

// Balance is clamped to -100..100 in percent; from -95 a step of -10 gives -105, clamped to -100,
// so set_balance receives -1.0.
void MainFrame::_on_deck_balance_change(int step) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    const int value = std::clamp(fraction_to_percent(deck->balance.load()) + step, -100, 100);
    deck->set_balance(value / 100.0);
    active_deck_panel_->active_balance_slider()->SetValue(value);
    _update_deck_panel(deck->deck_id);
    _set_status(fmt::format(fmt::runtime(_("{}: Balance {}")), deck->name(), balance_text(value)));
}

// The new value starts from the slider's position, not from the mixer, and is clamped to 0..100;
// 70 plus a step of 5 sets the mixer to 0.75.
void MainFrame::_on_master_volume_shortcut(int step) {
    wxSlider* slider = mixer_panel_->master_volume_slider();
    const int value = std::clamp(slider->GetValue() + step, 0, 100);
    slider->SetValue(value);
    _set_master_volume_value_label(value);
    mixer->set_master_volume(value / 100.0);
    SetStatusText(wx_text(_("Master") + ": " + std::to_string(value) + "%"), 2);
}

// F6 moves focus from the mode radios to the deck list, from the deck list to the active deck's
// menu button, and from anywhere else to the current mode radio.
void MainFrame::_on_jump_to_panel(wxCommandEvent& /*event*/) {
    wxWindow* focus = FindFocus();
    const bool on_mode_radio = mixer_panel_->is_mode_radio(focus);
    bool on_deck_list = false;
    // The walk up through the parents catches focus that sits on a child window of the list
    // control; without a deck_listbox the loop never runs.
    for (wxWindow* window = focus; window && deck_listbox; window = window->GetParent()) {
        if (window == deck_listbox->GetControl()) {
            on_deck_list = true;
            break;
        }
    }
    if (on_mode_radio)
        deck_listbox->SetFocus();
    else if (on_deck_list)
        active_deck_panel_->active_menu_btn()->SetFocus();
    else if (wxRadioButton* radio = _get_current_mode_radio())
        radio->SetFocus();
}

}  // namespace tarvio
