// MainFrame: the operating mode, following the mixer's active deck, the
// master volume, the global "Play All"/"Stop All" buttons, and the 250 ms
// timer that drives the selected deck's position display and level meter.
#include <string>

#include <fmt/format.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/menuitem.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/mixer/plugin_fault_collector.h"
#include "audio/realtime/monotonic_seconds.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/control_updates.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/panels/level_bar.h"
#include "gui/panels/mixer_panel.h"
#include "gui/presenter/presenter_ear.h"
#include "gui/stream_deck_watch.h"
#include "gui/wx_text.h"
#include "utils/helpers.h"
#include "utils/i18n.h"

namespace tarvio {

// ---- Modes ------------------------------------------------------------------

void MainFrame::_set_mode(const std::string& mode) {
    // Leaves the mode radios as they are; _set_mode_with_ui selects the radio before changing the
    // mixer.
    mixer->set_mode(mode);
    _mark_project_modified();
}

void MainFrame::_set_mode_with_ui(const std::string& mode) {
    mixer_panel_->select_mode(mode);
    mixer->set_mode(mode);
    _mark_project_modified();
}

// Shows the mode's display name in status bar field 1 and also speaks it.
void MainFrame::_on_mixer_mode_changed(std::string_view /*old_mode*/, std::string_view new_mode) {
    const std::string name = mode_display_name(new_mode);
    SetStatusText(wx_text(_("Mode") + ": " + name), 1);
    _speak(name);
}

wxRadioButton* MainFrame::_get_current_mode_radio() const {
    return mixer_panel_->current_mode_radio();
}

// ---- Active deck -------------------------------------------------------------

void MainFrame::_on_active_deck_changed(int /*old_index*/, int new_index) {
    // Any thread (automatic switching, the render thread after a crossfade):
    // touch nothing, only post.
    CallAfter([this, new_index] { _update_active_deck_ui(new_index); });
}

// Runs on the GUI thread through the CallAfter posted by _on_active_deck_changed; the status line
// appears only when the mixer knows the index.
void MainFrame::_update_active_deck_ui(int deck_index) {
    _sync_listbox_selection(deck_index);
    if (Deck* deck = mixer->get_deck(deck_index))
        _set_status(fmt::format(fmt::runtime(_("Active deck: {}")), deck->name()));
}

// ---- Master volume and global transport ---------------------------------------

void MainFrame::_on_master_volume_change(wxCommandEvent& /*event*/) {
    // The slider value is a percentage, so 75 sets the mixer's master volume to 0.75 and marks the
    // project modified.
    const int value = mixer_panel_->master_volume_slider()->GetValue();
    _set_master_volume_value_label(value);
    mixer->set_master_volume(value / 100.0);
    SetStatusText(wx_text(_("Master") + ": " + std::to_string(value) + "%"), 2);
    _mark_project_modified();
}

void MainFrame::_set_master_volume_value_label(int percent) {
    mixer_panel_->set_master_volume_value_label(percent);
}

// After toggling, the play button and every deck row are refreshed from the mixer's new state.
void MainFrame::_on_global_play_pause(wxCommandEvent& /*event*/) {
    mixer->toggle_play_pause_all();
    _update_global_play_button();
    _update_all_deck_panels();
}

void MainFrame::_on_global_stop(wxCommandEvent& /*event*/) {
    mixer->stop_all();
    _update_global_play_button();
    _update_all_deck_panels();
}

void MainFrame::_update_global_play_button() {
    mixer_panel_->show_any_playing(mixer->is_any_playing());
}

// Refreshes the deck list first, then the controls of the active deck.
void MainFrame::_update_all_deck_panels() {
    _update_deck_listbox();
    _update_active_deck_controls();
}

// ---- Position ------------------------------------------------------------------

void MainFrame::_on_position_timer(wxTimerEvent& /*event*/) {
    // Polling, fault reports and the drag check come first, so the presenter, the stream deck
    // watch and plugin faults keep working while the user drags the position slider.
    presenter_ear_->poll(monotonic_seconds());
    stream_deck_watch_->poll(StreamDeckWatch::Clock::now());
    _report_plugin_faults();
    // While dragging, the timer must not move the slider under the user's mouse.
    if (_slider_dragging)
        return;
    Deck* deck = _get_selected_deck();
    if (!deck)
        return;
    // The position display updates only for a playing, seekable deck, while the level meter
    // updates on every tick.
    if (deck->is_playing.load() && deck->can_seek())
        _update_position_display(*deck);
    _update_level_meter(*deck);
}

// Each collected fault text is both shown in the status bar and spoken.
void MainFrame::_report_plugin_faults() {
    for (const std::string& text : plugin_faults_->collect()) {
        _set_status(text);
        _speak(text);
    }
}

// The slider runs from 0 to 1000: at 30 s of a 120 s track it is set to 250. A non-seekable deck
// gets a zeroed, disabled slider and --:-- labels; with a duration of 0 the slider keeps its old
// position.
void MainFrame::_update_position_display(Deck& deck) {
    if (!deck.can_seek()) {
        set_slider_if_changed(active_deck_panel_->active_position_slider(), 0);
        active_deck_panel_->active_position_slider()->Disable();
        set_label_if_changed(active_deck_panel_->active_position_label(), "--:--");
        set_label_if_changed(active_deck_panel_->active_duration_label(), "--:--");
        return;
    }
    const double duration = mixer->get_deck_duration_seconds(deck);
    const double position = deck.get_position_seconds();
    set_label_if_changed(active_deck_panel_->active_position_label(),
                         wx_text(format_time(position)));
    set_label_if_changed(active_deck_panel_->active_duration_label(),
                         wx_text(format_time(duration)));
    if (duration > 0) {
        set_slider_if_changed(active_deck_panel_->active_position_slider(),
                              static_cast<int>(position / duration * 1000.0));
    }
    active_deck_panel_->active_position_slider()->Enable();
}

// Skip lets the slider still receive the press and start moving.
void MainFrame::_on_position_slider_down(wxMouseEvent& event) {
    _slider_dragging = true;
    event.Skip();
}

// The flag is cleared before seeking, so the seek happens exactly once, at release, from the final
// slider value.
void MainFrame::_on_position_slider_up(wxMouseEvent& event) {
    _slider_dragging = false;
    event.Skip();
    _seek_to_slider_position();
}

// Change events during a drag are ignored; the seek is done on release instead.
void MainFrame::_on_active_position_change(wxCommandEvent& /*event*/) {
    if (_slider_dragging)
        return;
    _seek_to_slider_position();
}

// This is the inverse of the display mapping: a slider value of 250 on a 120 s track seeks to 250
// / 1000 × 120 = 30 s. It does nothing for an unseekable deck or a non-positive duration.
void MainFrame::_seek_to_slider_position() {
    Deck* deck = _get_selected_deck();
    if (!deck || !deck->can_seek())
        return;
    const double duration = mixer->get_deck_duration_seconds(*deck);
    if (duration <= 0)
        return;
    deck->seek(active_deck_panel_->active_position_slider()->GetValue() / 1000.0 * duration);
    _update_position_display(*deck);
}

// ---- Level meter ---------------------------------------------------------------

void MainFrame::_update_level_meter(Deck& deck) {
    // level_reading turns the playing flag and RMS level into the label text, the bar value and
    // its band.
    const LevelReading reading = level_reading(deck.is_playing.load(), deck.rms_level_db.load());
    set_label_if_changed(active_deck_panel_->active_level_db_label(), reading.text);
    // The bar is repainted only when set_reading returns true; Refresh skips erasing the
    // background.
    if (active_deck_panel_->active_level_bar()->set_reading(reading.bar_value, reading.band))
        active_deck_panel_->active_level_bar()->Refresh(/*eraseBackground=*/false);
}

void MainFrame::_on_level_bar_paint(wxPaintEvent& /*event*/) {
    // Double-buffered and without erasing (the bar's background style), so
    // the meter does not flicker.
    wxAutoBufferedPaintDC dc(active_deck_panel_->active_level_bar());
    active_deck_panel_->active_level_bar()->paint(
        dc, active_deck_panel_->active_level_bar()->GetClientSize());
}

// Hiding also resets the bar's value to 0. The choice is saved to UI/show_level_meter at once, and
// both panels are laid out again because the level panel's visibility changes their sizes.
void MainFrame::_on_toggle_level_meter(wxCommandEvent& /*event*/) {
    const bool show = level_meter_item && level_meter_item->IsChecked();
    if (show) {
        active_deck_panel_->level_panel()->Show();
    } else {
        active_deck_panel_->level_panel()->Hide();
        active_deck_panel_->active_level_bar()->_value = 0;
    }
    config_manager->set("UI", "show_level_meter", show);
    config_manager->save();
    active_deck_panel_->Layout();
    main_panel_->Layout();
}

}  // namespace tarvio
