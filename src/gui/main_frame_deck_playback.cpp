// MainFrame: playing and stopping the selected deck, seeking and jumping to
// a time; the readiness check and the background decoding belong to
// DeckCommands.
#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <wx/icon.h>

#include "audio/decks/deck.h"
#include "audio/decoding/decoded_audio.h"
#include "audio/mixer/mixer.h"
#include "gui/deck_commands.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/user_prompts.h"
#include "utils/helpers.h"
#include "utils/i18n.h"

namespace tarvio {

// Empty decks are ignored, and readiness is checked only when starting, not when pausing.
void MainFrame::_on_active_play_pause(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck || deck->state() == Deck::State::empty)
        return;
    if (!deck->is_playing.load() && !_ensure_deck_ready_for_playback(*deck))
        return;
    deck->toggle_play_pause();
    _update_deck_panel(deck->deck_id);
}

void MainFrame::_on_active_stop(wxCommandEvent& /*event*/) {
    if (Deck* deck = _get_selected_deck()) {
        deck->stop();
        _update_deck_panel(deck->deck_id);
    }
}

bool MainFrame::_ensure_deck_ready_for_playback(Deck& deck) {
    return deck_commands_->_ensure_deck_ready_for_playback(deck);
}

// Announces the message, then refreshes the global play button and the deck's row and panel.
void MainFrame::_show_deck_playback_error(Deck& deck, const std::string& message) {
    _announce(message);
    _update_global_play_button();
    _update_deck_panel(deck.deck_id);
}

std::string MainFrame::_get_missing_file_status_message(const Deck& deck) const {
    return deck_commands_->_get_missing_file_status_message(deck);
}

// Decks that cannot seek are ignored; the status line shows the new position only when
// with_message is set, which the 5-second steps do and the 30-second steps do not.
void MainFrame::_seek_selected_deck(double step_seconds, bool with_message) {
    Deck* deck = _get_selected_deck();
    if (!deck || !deck->can_seek())
        return;
    deck->seek_relative(step_seconds);
    _update_position_display(*deck);
    if (with_message) {
        _set_status(fmt::format("{}: {} / {}", deck->name(),
                                format_time(deck->get_position_seconds()),
                                format_time(mixer->get_deck_duration_seconds(*deck))));
    }
}

void MainFrame::_on_seek_forward(wxCommandEvent& /*event*/) {
    _seek_selected_deck(5.0, true);
}

void MainFrame::_on_seek_backward(wxCommandEvent& /*event*/) {
    _seek_selected_deck(-5.0, true);
}

void MainFrame::_on_seek_forward_large(wxCommandEvent& /*event*/) {
    _seek_selected_deck(30.0, false);
}

void MainFrame::_on_seek_backward_large(wxCommandEvent& /*event*/) {
    _seek_selected_deck(-30.0, false);
}

void MainFrame::_on_jump_to_time(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck || !deck->can_seek()) {
        prompts_->message_box(this, _("No seekable audio loaded in the selected deck."),
                              _("Jump to time"), wxOK | wxICON_INFORMATION);
        return;
    }
    const double duration = mixer->get_deck_duration_seconds(*deck);
    const std::string prompt =
        _("Enter time (M:SS or H:MM:SS):") + "\n" + _("Duration") + ": " + format_time(duration);
    const auto text = prompts_->enter_text(this, prompt, _("Jump to time"),
                                           format_time(deck->get_position_seconds()));
    if (!text)
        return;
    // The entry is trimmed before parsing; an unparseable entry shows an error and leaves the
    // position as it was.
    const auto seconds = parse_time(trimmed(*text));
    if (!seconds) {
        _show_error(_("Invalid time format. Use M:SS or H:MM:SS (e.g., 1:30 or 1:05:30)"));
        return;
    }
    // The target is held between 0 and the duration: 300 seconds on a 200-second deck becomes 200,
    // and a negative duration makes the upper bound 0.
    const double target = std::clamp(*seconds, 0.0, std::max(duration, 0.0));
    deck->seek(target);
    _update_position_display(*deck);
    _set_status(
        fmt::format("{}: {} / {}", deck->name(), format_time(target), format_time(duration)));
}

void MainFrame::_preload_deck_audio(Deck& deck) {
    deck_commands_->_preload_deck_audio(deck);
}

// install_preloaded_audio may return null, in which case nothing is shown.
void MainFrame::_install_preloaded_audio(int deck_id, const std::string& path,
                                         std::shared_ptr<FileReader> audio) {
    Deck* deck = deck_commands_->install_preloaded_audio(deck_id, path, std::move(audio));
    // A deck whose audio arrived can now seek: show its position at once.
    if (deck && deck_listbox && _get_selected_deck() == deck)
        _update_position_display(*deck);
}

}  // namespace tarvio
