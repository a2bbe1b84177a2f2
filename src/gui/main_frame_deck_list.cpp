// MainFrame: the deck list and the active-deck panel. Rows are composed from
// the decks at every refresh; the list selection and the mixer's active deck
// are kept in step; a row's play box starts and stops its deck; a local file
// that has disappeared puts its deck into the error state.
#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "config/defaults.h"
#include "gui/control_updates.h"
#include "gui/deck_commands.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/panels/active_deck_panel.h"
#include "gui/wx_text.h"
#include "qivwxcontrols/universal_list_ctrl.h"
#include "utils/i18n.h"

namespace tarvio {

// Takes the deck as const and only asks deck_commands_; the marking form is the next method, which
// the refresh paths call instead.
bool MainFrame::_is_missing_local_deck_file(const Deck& deck) const {
    return deck_commands_->_is_missing_local_deck_file(deck);
}

// Returns whether the deck's local file is missing; both the row builder and the active-deck panel
// use this result, so every refresh also runs the marking for each deck it looks at.
bool MainFrame::_mark_deck_file_missing(Deck& deck) {
    return deck_commands_->_mark_deck_file_missing(deck);
}

// Composes one row per mixer deck, in mixer index order, so row N always stands for
// mixer->get_deck(N); _get_selected_deck relies on that match.
void MainFrame::_update_deck_listbox() {
    if (!deck_listbox)
        return;
    UniversalListCtrl& list = *deck_listbox;
    // The selection is read before anything changes, because the full rebuild below deletes every
    // row and with them the selection.
    const int selected = list.GetSelectedRow();
    // While this flag is set, _on_deck_play_checked returns at once, so the SetChecked calls made
    // here only mirror deck state and never start or stop a deck.
    _updating_deck_listbox = true;
    try {
        std::vector<UniversalListCtrl::Row> rows;
        rows.reserve(static_cast<std::size_t>(mixer->num_decks));
        for (int index = 0; index < mixer->num_decks; ++index) {
            Deck& deck = *mixer->get_deck(index);
            // Each refresh marks every deck whose local file has gone, not just the selected one.
            const bool missing = _mark_deck_file_missing(deck);
            rows.push_back(
                {wxVariant(deck.is_playing.load()),
                 wxVariant(wx_text(deck_status_mark(deck, missing, _is_deck_recording(deck)))),
                 wxVariant(wx_text(deck.name())),
                 wxVariant(wx_text(deck_file_column(deck, missing))),
                 wxVariant(wx_text(deck_output_column(deck)))});
        }
        // The same row count means the same decks: for example, 4 rows and 4 decks are patched in
        // place, while a fifth deck makes 5 against 4 and the list is rebuilt.
        if (list.GetItemCount() == static_cast<int>(rows.size())) {
            // The rows are updated in place: the list keeps its focus, its
            // scroll position and the screen reader's place in it, and only
            // cells that changed are touched.
            for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
                const auto& values = rows[static_cast<std::size_t>(row)];
                // Column 0 is the play box, held as a bool variant; it is set only when it differs
                // from the deck.
                if (list.IsChecked(row) != values[0].GetBool())
                    list.SetChecked(row, values[0].GetBool());
                // Columns 1 and on are text, compared as strings so that unchanged cells are left
                // alone.
                for (int col = 1; col < static_cast<int>(values.size()); ++col) {
                    if (list.GetItemText(row, col) !=
                        values[static_cast<std::size_t>(col)].GetString())
                        list.SetItemText(row, col, values[static_cast<std::size_t>(col)]);
                }
            }
        } else {
            // The batch object lives until the end of this block, so it covers the delete and all
            // the appends.
            auto batch = list.batch_update();
            list.DeleteAllItems();
            for (const auto& values : rows)
                list.Append(values);
            // The old selection comes back only if that row still exists: a selection of row 5 is
            // dropped when the list now has 3 rows.
            if (selected >= 0 && selected < list.GetItemCount())
                list.SelectRow(selected);
        }
    } catch (...) {
        // The flag is cleared before rethrowing; left set, it would make the play-box handler
        // ignore every later check event.
        _updating_deck_listbox = false;
        throw;
    }
    _updating_deck_listbox = false;
}

// Deck ids count from 1 and rows from 0, so deck_id 3 matches row 2; the active-deck controls are
// refreshed only when the changed deck is the selected one.
void MainFrame::_update_deck_panel(int deck_id) {
    _update_deck_listbox();
    if (deck_listbox && deck_listbox->GetSelectedRow() == deck_id - 1)
        _update_active_deck_controls();
}

// Returns null when there is no list, no mixer or no selected row; otherwise the deck at the mixer
// index equal to the row.
Deck* MainFrame::_get_selected_deck() const {
    if (!deck_listbox || !mixer)
        return nullptr;
    const int row = deck_listbox->GetSelectedRow();
    if (row < 0)
        return nullptr;
    return mixer->get_deck(row);
}

void MainFrame::_update_active_deck_controls() {
    Deck* deck = _get_selected_deck();
    // With no deck, the panel falls back to neutral values (volume 100, balance 0, position 0,
    // "--:--") and disables every control that acts on a deck.
    if (!deck) {
        set_label_if_changed(active_deck_panel_->active_deck_label(),
                             wx_text(_("No deck selected")));
        // The cached status is emptied so that the next selected deck's status always differs from
        // it and gets set.
        active_deck_status_text_.clear();
        active_deck_panel_->active_deck_status()->SetLabel(wxString());
        active_deck_panel_->active_play_btn()->Disable();
        active_deck_panel_->active_stop_btn()->Disable();
        set_slider_if_changed(active_deck_panel_->active_volume_slider(), 100);
        _set_active_volume_value_label(100);
        set_slider_if_changed(active_deck_panel_->active_balance_slider(), 0);
        _set_active_balance_value_label(0);
        active_deck_panel_->active_volume_slider()->Disable();
        active_deck_panel_->active_balance_slider()->Disable();
        active_deck_panel_->active_mute_cb()->SetValue(false);
        active_deck_panel_->active_loop_cb()->SetValue(false);
        active_deck_panel_->active_mute_cb()->Disable();
        active_deck_panel_->active_loop_cb()->Disable();
        set_slider_if_changed(active_deck_panel_->active_position_slider(), 0);
        active_deck_panel_->active_position_slider()->Disable();
        set_label_if_changed(active_deck_panel_->active_position_label(), "--:--");
        set_label_if_changed(active_deck_panel_->active_duration_label(), "--:--");
        _wrap_active_deck_status();
        // The deck menu items are refreshed in both branches, so they are disabled when nothing is
        // selected.
        _update_deck_menu_items();
        return;
    }

    set_label_if_changed(active_deck_panel_->active_deck_label(), wx_text(deck->name()));
    const bool missing = _mark_deck_file_missing(*deck);
    const std::string status = active_deck_status_text(*deck, missing);
    // The status label is set and rewrapped only when its text changed, not on every refresh.
    if (status != active_deck_status_text_) {
        active_deck_status_text_ = status;
        active_deck_panel_->active_deck_status()->SetLabel(wx_text(status));
        _wrap_active_deck_status();
    }
    const bool playing = deck->is_playing.load();
    const wxString play_label = playing ? wx_text(_("Pause")) : wx_text(_("Play"));
    set_label_if_changed(active_deck_panel_->active_play_btn(), play_label);
    // The window name gets the untranslated word, while the label above is translated.
    active_deck_panel_->active_play_btn()->SetName(playing ? "Pause" : "Play");
    // Play and stop need a loaded deck whose file is present; volume, balance, mute and loop are
    // enabled for any selected deck, even an empty one.
    const bool can_play = deck->state() != Deck::State::empty && !missing;
    active_deck_panel_->active_play_btn()->Enable(can_play);
    active_deck_panel_->active_stop_btn()->Enable(can_play);
    active_deck_panel_->active_volume_slider()->Enable();
    active_deck_panel_->active_balance_slider()->Enable();
    active_deck_panel_->active_mute_cb()->Enable();
    active_deck_panel_->active_loop_cb()->Enable();
    const int volume = fraction_to_percent(deck->volume.load());
    const int balance = fraction_to_percent(deck->balance.load());
    set_slider_if_changed(active_deck_panel_->active_volume_slider(), volume);
    _set_active_volume_value_label(volume);
    set_slider_if_changed(active_deck_panel_->active_balance_slider(), balance);
    _set_active_balance_value_label(balance);
    // Mute and loop are written only when they differ from the deck's values.
    if (active_deck_panel_->active_mute_cb()->GetValue() != deck->mute.load())
        active_deck_panel_->active_mute_cb()->SetValue(deck->mute.load());
    if (active_deck_panel_->active_loop_cb()->GetValue() != deck->loop.load())
        active_deck_panel_->active_loop_cb()->SetValue(deck->loop.load());
    _update_position_display(*deck);
    _update_deck_menu_items();
}

// An index outside the list is ignored; otherwise the row is selected only if it is not already,
// and the controls are refreshed in either case.
void MainFrame::_sync_listbox_selection(int deck_index) {
    if (!deck_listbox || deck_index < 0 || deck_index >= deck_listbox->GetItemCount())
        return;
    if (deck_listbox->GetSelectedRow() != deck_index)
        deck_listbox->SelectRow(deck_index);
    _update_active_deck_controls();
}

void MainFrame::_on_deck_listbox_select(wxListEvent& event) {
    const int row = deck_listbox ? deck_listbox->GetSelectedRow() : -1;
    // A user selection also makes that deck the mixer's active deck and asks the mixer to fire its
    // switch event.
    if (row >= 0)
        mixer->set_active_deck(row, /*trigger_switch_event=*/true);
    _update_active_deck_controls();
    // Skip lets other handlers of the selection event run too.
    event.Skip();
}

void MainFrame::_on_deck_play_checked(wxListEvent& event) {
    // Ignores the check changes that _update_deck_listbox and the undo step below make themselves.
    if (_updating_deck_listbox)
        return;
    const int row = static_cast<int>(event.GetIndex());
    Deck* deck = mixer->get_deck(row);
    if (!deck)
        return;
    if (event.IsChecked()) {
        // A deck that cannot be made ready has its box unchecked again; the flag keeps that
        // uncheck from coming back into this handler as a stop.
        if (!_ensure_deck_ready_for_playback(*deck)) {
            _updating_deck_listbox = true;
            deck_listbox->SetChecked(row, false);
            _updating_deck_listbox = false;
            return;
        }
        // play is called only when the deck is not already playing.
        if (!deck->is_playing.load())
            deck->play();
    } else {
        // Clearing the box stops the deck rather than pausing it.
        deck->stop();
    }
    _update_global_play_button();
    _update_deck_panel(deck->deck_id);
}

void MainFrame::_on_deck_listbox_key(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Enter or numpad Enter with no modifier opens the deck menu and is consumed; every other key
    // goes on through Skip.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
        _show_deck_context_menu(deck_listbox->GetControl());
        return;
    }
    event.Skip();
}

void MainFrame::_on_deck_context_menu(wxContextMenuEvent& /*event*/) {
    _show_deck_context_menu(deck_listbox->GetControl());
}

// For example, 75 shows as "75%"; "%%" is the literal percent sign in the format.
void MainFrame::_set_active_volume_value_label(int percent) {
    set_label_if_changed(active_deck_panel_->active_volume_value_label(),
                         wxString::Format("%d%%", percent));
}

void MainFrame::_set_active_balance_value_label(int percent) {
    set_label_if_changed(active_deck_panel_->active_balance_value_label(),
                         wx_text(balance_text(percent)));
}

// Does nothing until the box is wider than 40 pixels; the wrap width is the box width less 10, but
// at least 200, so 150 wraps at 200 and 500 wraps at 490.
void MainFrame::_wrap_active_deck_status() {
    if (!active_deck_panel_)
        return;
    const int width = active_deck_panel_->active_controls_box()->GetSize().GetWidth();
    if (width <= 40)
        return;
    // Wrapping changes the label: start again from the unwrapped text.
    active_deck_panel_->active_deck_status()->SetLabel(wx_text(active_deck_status_text_));
    active_deck_panel_->active_deck_status()->Wrap(std::max(200, width - 10));
}

// Skip lets the resize go on to the normal layout handling.
void MainFrame::_on_active_controls_resize(wxSizeEvent& event) {
    _wrap_active_deck_status();
    event.Skip();
}

}  // namespace tarvio
