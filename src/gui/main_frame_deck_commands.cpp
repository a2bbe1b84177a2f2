// MainFrame: commands that change one deck: giving it a source (file,
// stream address, sound card input), intro files, rename, unload, and the
// active-deck panel's volume, balance, mute and loop.
#include <string>

#include <fmt/format.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/sources/input_device_info.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

// The file dialogs' filter: description and pattern pairs joined by bars.
std::string audio_file_wildcard() {
    std::string wildcard;
    for (const auto& [description, pattern] : SUPPORTED_FILE_FORMATS) {
        if (!wildcard.empty())
            wildcard += "|";
        wildcard += description + "|" + pattern;
    }
    return wildcard;
}

std::string format_message(const std::string& pattern, const std::string& value) {
    return fmt::format(fmt::runtime(pattern), value);
}

}  // namespace

void MainFrame::_apply_new_source_rule(Deck& deck) {
    mixer->clear_deck_cache(deck.deck_id);
}

void MainFrame::_on_deck_load_file(Deck& deck) {
    const auto path =
        prompts->choose_existing_file(this, _("Choose an audio file"), audio_file_wildcard());
    if (!path)
        return;
    if (!deck.load_file(*path)) {
        _show_error(_("Failed to load audio file"));
        _update_deck_panel(deck.deck_id);
        return;
    }
    _apply_new_source_rule(deck);
    _preload_deck_audio(deck);
    _set_status(format_message(_("Loaded: {}"), base_name(*path)));
    _update_deck_panel(deck.deck_id);
    mixer->restart_multiroom_routing();
    config_manager->add_recent_file(*path);
    // The Recent Files menu is rebuilt here once the project commands exist.
    _mark_project_modified();
}

void MainFrame::_on_deck_load_url(Deck& deck) {
    const auto text =
        prompts->enter_text(this, _("Enter stream URL:"), _("Load Stream"), "http://");
    if (!text)
        return;
    const std::string url = trimmed(*text);
    if (url.empty())
        return;
    if (!deck.load_file(url)) {
        _show_error(_("Failed to load stream"));
        _update_deck_panel(deck.deck_id);
        return;
    }
    _apply_new_source_rule(deck);
    _set_status(format_message(_("Loaded stream: {}"), url));
    _update_deck_panel(deck.deck_id);
    mixer->restart_multiroom_routing();
    config_manager->add_recent_file(url);
    _mark_project_modified();
}

void MainFrame::_on_deck_load_soundcard_input(Deck& deck) {
    const auto device = prompts->choose_input_device(this);
    if (!device)
        return;
    if (!deck.load_soundcard_input(device->id, device->name)) {
        _show_error(_("Failed to open sound card input"));
        _update_deck_panel(deck.deck_id);
        return;
    }
    _apply_new_source_rule(deck);
    _set_status(format_message(_("Loaded sound card input: {}"), device->name));
    _update_deck_panel(deck.deck_id);
    mixer->restart_multiroom_routing();
    _mark_project_modified();
}

void MainFrame::_on_deck_set_intro_file(Deck& deck) {
    const auto path =
        prompts->choose_existing_file(this, _("Choose an intro audio file"), audio_file_wildcard());
    if (!path)
        return;
    deck.set_intro_file(*path);
    _set_status(
        fmt::format(fmt::runtime(_("Intro set for {}: {}")), deck.name(), base_name(*path)));
    _update_deck_panel(deck.deck_id);
    _mark_project_modified();
}

void MainFrame::_on_deck_clear_intro_file(Deck& deck) {
    const auto intro = deck.intro_file();
    if (!intro || intro->empty())
        return;
    deck.set_intro_file(std::nullopt);
    _set_status(format_message(_("Intro cleared for {}"), deck.name()));
    _update_deck_panel(deck.deck_id);
    _mark_project_modified();
}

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

void MainFrame::_on_active_rename() {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    const auto text =
        prompts->enter_text(this, _("Enter new deck name:"), _("Rename Deck"), deck->name());
    if (!text)
        return;
    const std::string name = trimmed(*text);
    if (name.empty())
        return;
    deck->set_name(name);
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

void MainFrame::_on_active_unload() {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    if (_is_deck_recording(*deck))
        _stop_deck_recording(*deck);
    deck->unload();
    _apply_new_source_rule(*deck);
    mixer->restart_multiroom_routing();
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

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

void MainFrame::_on_active_mute_change(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    deck->set_mute(active_deck_panel_->active_mute_cb()->GetValue());
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

void MainFrame::_on_active_loop_change(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    deck->set_loop(active_deck_panel_->active_loop_cb()->GetValue());
    _update_deck_panel(deck->deck_id);
    _mark_project_modified();
}

}  // namespace tarvio
