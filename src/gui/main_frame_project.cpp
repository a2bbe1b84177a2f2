// MainFrame: the project commands. ProjectCommands owns their logic; the
// handlers here forward to it, and its callbacks refresh the title, the
// mixer controls, the deck rows and the Recent Files submenu.
#include <string>

#include <wx/menu.h>
#include <wx/slider.h>

#include "audio/mixer/mixer.h"
#include "gui/deck_commands.h"
#include "gui/deck_texts.h"
#include "gui/main_frame.h"
#include "gui/panels/mixer_panel.h"
#include "gui/project_commands.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"

namespace tarvio {

// Must run after deck_commands_ and prompts_ exist, because both are dereferenced when
// ProjectCommands is built; the callbacks let ProjectCommands update the window without knowing
// its controls.
void MainFrame::create_project_commands() {
    ProjectCommands::Callbacks callbacks;
    callbacks.title_changed = [this](const std::string& title) { SetTitle(wx_text(title)); };
    callbacks.status = [this](const std::string& text) { _set_status(text); };
    // Reads the mode and master volume back from the mixer, so the radios, slider, value label and
    // status bar fields 1 (mode) and 2 (master) show what the mixer holds rather than what the
    // controls last held.
    callbacks.mixer_controls_changed = [this] {
        const std::string mode(Mixer::text_of(mixer->mode()));
        const int percent = fraction_to_percent(mixer->master_volume.load());
        mixer_panel_->select_mode(mode);
        mixer_panel_->master_volume_slider()->SetValue(percent);
        _set_master_volume_value_label(percent);
        SetStatusText(wx_text(_("Mode") + ": " + mode_display_name(mode)), 1);
        SetStatusText(wx_text(_("Master") + ": " + std::to_string(percent) + "%"), 2);
    };
    callbacks.deck_changed = [this](Deck& deck) { _update_deck_panel(deck.deck_id); };
    callbacks.all_decks_changed = [this] { _update_all_deck_panels(); };
    callbacks.select_deck_row = [this](int index) { _sync_listbox_selection(index); };
    callbacks.recent_files_changed = [this] { _update_recent_files_menu(); };
    // The callbacks are moved in, so the local callbacks object is not usable after this line.
    project_commands_ = std::make_unique<ProjectCommands>(
        *mixer, *config_manager, *prompts_, *deck_commands_, this, current_project_file,
        _project_modified, std::move(callbacks));
}

void MainFrame::_mark_project_modified() {
    project_commands_->mark_modified();
}

void MainFrame::_clear_project_modified() {
    project_commands_->clear_modified();
}

void MainFrame::_update_window_title() {
    project_commands_->update_window_title();
}

bool MainFrame::_check_unsaved_changes() {
    return project_commands_->check_unsaved_changes();
}

void MainFrame::_on_new_project(wxCommandEvent& /*event*/) {
    project_commands_->new_project();
}

void MainFrame::_on_open_project(wxCommandEvent& /*event*/) {
    project_commands_->open_project();
}

void MainFrame::_on_save_project(wxCommandEvent& /*event*/) {
    project_commands_->save_project();
}

void MainFrame::_on_save_project_as(wxCommandEvent& /*event*/) {
    project_commands_->save_project_as();
}

void MainFrame::_save_project(const std::string& path) {
    project_commands_->save_to(path);
}

ProjectData MainFrame::_get_project_data() const {
    return project_commands_->get_project_data();
}

void MainFrame::_load_project_data(const ProjectData& data) {
    project_commands_->load_project_data(data);
}

void MainFrame::_reset_to_defaults() {
    project_commands_->reset_to_defaults();
}

void MainFrame::_update_mixer_ui() {
    project_commands_->update_mixer_ui();
}

// Returns ProjectCommands' result, so the caller can tell whether opening the file given at
// start-up succeeded.
bool MainFrame::open_project_at_start_up(const std::string& path) {
    return project_commands_->open_at_start_up(path);
}

// Opens the path directly through open_project_file rather than through open_project, which is
// what the Open menu command uses.
void MainFrame::open_project_from_second_start(const std::string& path) {
    project_commands_->open_project_file(path);
}

// The submenu is rebuilt from scratch on every call; it returns early until create_file_menu has
// created recent_menu. With two entries the result is the two entries, a separator, and an enabled
// Clear item; with none it is a disabled Clear item alone.
void MainFrame::_update_recent_files_menu() {
    if (!recent_menu)
        return;
    // Always removes position 0, because the remaining items shift down after each removal; the
    // loop ends when the submenu is empty.
    while (recent_menu->GetMenuItemCount() > 0)
        recent_menu->Destroy(recent_menu->FindItemByPosition(0));
    const auto items = project_commands_->recent_items();
    // Each item carries its entry as help text; the submenu's one handler
    // reads it back.
    for (const auto& item : items)
        recent_menu->Append(wxID_ANY, wx_text(item.label), wx_text(item.entry));
    if (!items.empty())
        recent_menu->AppendSeparator();
    // Clear always comes last and uses wxID_CLEAR, which is the id the submenu handler checks
    // before treating an item as a file entry.
    recent_menu->Append(wxID_CLEAR, wx_text(_("&Clear Recent Files")))->Enable(!items.empty());
}

// The entry arrives from the submenu handler, which reads it back from the item's help text.
void MainFrame::_on_recent_file(const std::string& entry) {
    project_commands_->open_recent(entry);
}

void MainFrame::_on_clear_recent_files(wxCommandEvent& /*event*/) {
    project_commands_->clear_recent_files();
}

}  // namespace tarvio
