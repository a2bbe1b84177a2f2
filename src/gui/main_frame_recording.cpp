// MainFrame: recording, the live stream, the Options dialog and settings
// applied while running. The logic lives in RecordingStreamingCommands and
// SettingsApplier; the window builds them, forwards its menu, key and check
// box events to them and shows what they report.
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <wx/checkbox.h>
#include <wx/menu.h>

#include "audio/core/audio_core.h"
#include "audio/decks/deck.h"
#include "audio/engine/audio_engine.h"
#include "audio/loudness/deck_loudness_normalizer.h"
#include "audio/mixer/mixer.h"
#include "config/config_manager.h"
#include "gui/main_frame.h"
#include "gui/options/options_dialog.h"
#include "gui/panels/mixer_panel.h"
#include "gui/recording_streaming_commands.h"
#include "gui/settings_applier.h"
#include "gui/theme_manager.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

// Order matters: SettingsApplier is given *recording_streaming_, so RecordingStreamingCommands
// must be built and connected first.
void MainFrame::create_recording_streaming_commands() {
    RecordingStreamingCommands::Callbacks callbacks;
    callbacks.status = [this](const std::string& text) { _set_status(text); };
    callbacks.announce = [this](const std::string& text) { _announce(text); };
    // Work handed to post is queued with CallAfter, so it runs later on the GUI thread's event
    // loop instead of inside the caller's stack.
    callbacks.post = [this](std::function<void()> work) { CallAfter(std::move(work)); };
    // Switches between the Start and Stop texts while keeping the Ctrl+R accelerator; nothing
    // happens while record_menu_item has not been created.
    callbacks.master_recording_changed = [this](bool recording) {
        if (record_menu_item)
            record_menu_item->SetItemLabel(
                wx_text((recording ? _("Stop &Recording") : _("Start &Recording")) + "\tCtrl+R"));
    };
    callbacks.deck_recording_changed = [this](int deck_id) { _update_deck_panel(deck_id); };
    // The check box mirrors the streaming state, and both it and the menu item are enabled only
    // when can_start is true. The menu label is compared before it is set, so an unchanged label
    // is not rewritten.
    callbacks.streaming_ui_changed = [this](bool streaming, bool can_start) {
        if (mixer_panel_) {
            wxCheckBox* box = mixer_panel_->active_stream_cb();
            box->SetValue(streaming);
            box->Enable(can_start);
        }
        if (stream_menu_item) {
            const wxString text =
                wx_text((streaming ? _("Stop Livestream") : _("Start Livestream")) + "\tF8");
            if (stream_menu_item->GetItemLabel() != text)
                stream_menu_item->SetItemLabel(text);
            stream_menu_item->Enable(can_start);
        }
    };
    recording_streaming_ = std::make_unique<RecordingStreamingCommands>(
        *recorder, *streamer, *mixer, *config_manager, *prompts_, this, std::move(callbacks));
    recording_streaming_->connect();

    SettingsApplier::Callbacks applier_callbacks;
    applier_callbacks.status = [this](const std::string& text) { _set_status(text); };
    applier_callbacks.post = [this](std::function<void()> work) { CallAfter(std::move(work)); };
    applier_callbacks.apply_tts = [this] { apply_tts_settings(); };
    // Rebuilds the normalization settings from the current configuration; when the core has no
    // normalizer, the call does nothing.
    applier_callbacks.apply_loudness = [this] {
        if (DeckLoudnessNormalizer* normalizer = core_->normalizer())
            normalizer->set_settings(NormalizationSettings::from(*config_manager));
    };
    settings_applier_ = std::make_unique<SettingsApplier>(
        *audio_engine, *mixer, *recorder, *config_manager, *recording_streaming_, *prompts_, this,
        std::move(applier_callbacks));
}

// Reads Streaming/connect_at_startup, defaulting to false. The start is queued with CallAfter, so
// it runs once the event loop is running, and it passes false for show_errors.
void MainFrame::connect_livestream_at_start_up() {
    if (!config_manager->getboolean("Streaming", "connect_at_startup", false))
        return;
    CallAfter([this] { _start_livestream(false); });
}

// Returns false when there is no mixer, without asking it.
bool MainFrame::_is_deck_recording(const Deck& deck) const {
    return mixer && mixer->is_deck_recording(deck.deck_id);
}

void MainFrame::_on_toggle_recording(wxCommandEvent& /*event*/) {
    recording_streaming_->toggle_recording();
}

void MainFrame::_on_toggle_deck_recording(Deck& deck) {
    recording_streaming_->toggle_deck_recording(deck);
}

// Acts on the deck selected in the list, not on the mixer's active deck, and ignores a missing or
// empty deck.
void MainFrame::_on_selected_deck_toggle_recording(wxCommandEvent& /*event*/) {
    Deck* deck = _get_selected_deck();
    if (deck && deck->state() != Deck::State::empty)
        _on_toggle_deck_recording(*deck);
}

// The keyboard shortcut goes through the same selected-deck and non-empty checks as the menu item.
void MainFrame::_on_toggle_deck_recording_shortcut(wxCommandEvent& event) {
    _on_selected_deck_toggle_recording(event);
}

Record MainFrame::_get_streaming_config() const {
    return recording_streaming_->streaming_config();
}

Record MainFrame::_get_recorder_config() const {
    return recording_streaming_->recorder_config();
}

bool MainFrame::_can_start_livestream() const {
    return recording_streaming_->can_start_livestream();
}

bool MainFrame::_start_livestream(bool show_errors) {
    return recording_streaming_->start_livestream(show_errors);
}

void MainFrame::_stop_livestream() {
    recording_streaming_->stop_livestream();
}

void MainFrame::_on_toggle_livestream(wxCommandEvent& /*event*/) {
    recording_streaming_->toggle_livestream();
}

// Passes only the box's new checked state; RecordingStreamingCommands decides whether to start or
// stop.
void MainFrame::_on_active_stream_change(wxCommandEvent& event) {
    recording_streaming_->stream_check_box_changed(event.IsChecked());
}

void MainFrame::_update_streaming_ui() {
    recording_streaming_->update_streaming_ui();
}

// The apply callbacks let the dialog apply sections while it is still open. After OK,
// apply_after_options receives the sections the dialog recorded as applied and the device it
// started with; on Cancel nothing further is applied here.
void MainFrame::_on_options(wxCommandEvent& /*event*/) {
    OptionsDialog::Services services;
    services.speech = tts_manager;
    services.list_devices = [this] { return audio_engine->get_available_devices(); };
    services.languages = get_i18n()->get_available_languages();
    services.prompts = prompts_.get();
    services.apply.audio = [this](const std::string& previous) { apply_audio_settings(previous); };
    services.apply.automation = [this] { apply_automation_settings(); };
    services.apply.recorder = [this] { apply_recorder_settings(); };
    services.apply.streaming = [this] { apply_streaming_settings(); };
    services.apply.tts = [this] { apply_tts_settings(); };
    OptionsDialog dialog(this, *config_manager, theme_manager.get(), std::move(services));
    if (dialog.ShowModal() == wxID_OK)
        settings_applier_->apply_after_options(dialog._applied_sections, dialog._initial_device);
}

// The previous device is passed through so the applier can compare it with the newly configured
// one.
void MainFrame::apply_audio_settings(const std::string& previous_device) {
    settings_applier_->apply_audio_settings(previous_device);
}

void MainFrame::apply_automation_settings() {
    settings_applier_->apply_automation_settings();
}

void MainFrame::apply_recorder_settings() {
    settings_applier_->apply_recorder_settings();
}

void MainFrame::apply_streaming_settings() {
    settings_applier_->apply_streaming_settings();
}

}  // namespace tarvio
