/*
 * Carries out the project commands against the mixer and against the window's project fields.
 * Loading resets every deck and then applies a project record; saving writes the mixer's current
 * arrangement. Each path that would drop the show runs check_unsaved_changes first. The bound path
 * and the modified flag are references owned elsewhere, changed only through bind_to,
 * clear_modified and mark_modified so the title callback follows them. Questions go through
 * UserPrompts, redraws through the optional callbacks, and the recent-files list lives in
 * ConfigManager.
 */
#include "gui/project_commands.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <wx/defs.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/project/mixer_project.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "config/project_manager.h"
#include "gui/deck_commands.h"
#include "gui/deck_texts.h"
#include "gui/user_prompts.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

bool is_address(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

// The size check comes first so the unsigned offset cannot wrap. Example: 'a.tvpj' ends with
// '.tvpj', but 'tvpj' does not.
bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Translated patterns are only known at run time, so there is no compile-time check; a translation
// with a bad placeholder throws fmt::format_error when formatted.
std::string format_message(const std::string& pattern, const std::string& value) {
    return fmt::format(fmt::runtime(pattern), value);
}

// u8path reads the string as UTF-8, so project names with non-ASCII characters keep them on
// Windows as well.
std::filesystem::path file_system_path(const std::string& path) {
    return std::filesystem::u8path(path);
}

}  // namespace

ProjectCommands::ProjectCommands(Mixer& mixer, ConfigManager& settings, UserPrompts& prompts,
                                 DeckCommands& deck_commands, wxWindow* dialog_parent,
                                 std::string& current_project_file, bool& project_modified,
                                 Callbacks callbacks)
    : mixer_(mixer),
      settings_(settings),
      prompts_(prompts),
      deck_commands_(deck_commands),
      dialog_parent_(dialog_parent),
      current_project_file_(current_project_file),
      project_modified_(project_modified),
      callbacks_(std::move(callbacks)) {}

// ---- Commands ---------------------------------------------------------------

void ProjectCommands::new_project() {
    // Cancel, or a failed save, leaves the current show and its bound file untouched.
    if (!check_unsaved_changes())
        return;
    reset_to_defaults();
    current_project_file_.clear();
    clear_modified();
    report_status(_("New project created"));
}

void ProjectCommands::open_project() {
    if (!check_unsaved_changes())
        return;
    const auto path =
        prompts_.choose_existing_file(dialog_parent_, _("Open Project"), kProjectWildcard);
    // Without a chosen path nothing changes.
    if (!path)
        return;
    open_(*path);
}

void ProjectCommands::open_project_file(const std::string& path) {
    if (!check_unsaved_changes())
        return;
    // Asks the same unsaved-changes question as Open Project, but shows no file dialog.
    open_(path);
}

void ProjectCommands::open_(const std::string& path) {
    // The file is read completely before the current show is touched: a
    // file that cannot be read leaves the show as it was.
    ProjectData data;
    try {
        data = ProjectManager::load_project(file_system_path(path));
    } catch (const std::exception& e) {
        show_error(format_message(_("Failed to open project: {}"), e.what()));
        return;
    }
    // From here the current show is replaced: every deck is reset before the record is applied.
    try {
        reset_to_defaults();
        load_project_data(data);
    } catch (const std::exception& e) {
        show_error(format_message(_("Failed to open project: {}"), e.what()));
        return;
    }
    // Only after a complete load is the window bound to the new file and marked unmodified.
    current_project_file_ = path;
    clear_modified();
    report_status(format_message(_("Opened: {}"), base_name(path)));
}

// Skips both the reset and the unsaved-changes question, and leaves the modified flag as it is. It
// returns false after the error box.
bool ProjectCommands::open_at_start_up(const std::string& path) {
    try {
        load_project_data(ProjectManager::load_project(file_system_path(path)));
    } catch (const std::exception& e) {
        show_error(format_message(_("Failed to open project: {}"), e.what()));
        return false;
    }
    current_project_file_ = path;
    // The title names the project at once: the window is bound to it.
    update_window_title();
    report_status(format_message(_("Opened: {}"), base_name(current_project_file_)));
    return true;
}

void ProjectCommands::save_project() {
    // An unbound project has no file to write to, so Save works as Save As.
    if (current_project_file_.empty()) {
        save_project_as();
        return;
    }
    save_to(current_project_file_);
}

void ProjectCommands::save_project_as() {
    // ask_save_path has already completed the project extension, so the bound name is the file
    // written.
    const auto path = ask_save_path();
    if (!path)
        return;
    save_to(*path);
    bind_to(*path);
}

// Writes the arrangement the mixer holds right now. Only a successful write clears the modified
// flag; any exception becomes an error box and false.
bool ProjectCommands::save_to(const std::string& path) {
    try {
        ProjectManager::save_project(file_system_path(path), get_project_data());
    } catch (const std::exception& e) {
        show_error(format_message(_("Failed to save project: {}"), e.what()));
        return false;
    }
    clear_modified();
    report_status(format_message(_("Saved: {}"), base_name(path)));
    return true;
}

std::optional<std::string> ProjectCommands::ask_save_path() {
    auto path =
        prompts_.choose_file_to_save(dialog_parent_, _("Save Project As"), kProjectWildcard);
    // A chosen name not ending in PROJECT_FILE_EXT gets it appended, and a name that already ends
    // with it is left alone. The comparison is case-sensitive.
    if (path && !ends_with(*path, PROJECT_FILE_EXT))
        *path += PROJECT_FILE_EXT;
    return path;
}

void ProjectCommands::bind_to(const std::string& path) {
    current_project_file_ = path;
    update_window_title();
}

// ---- Unsaved changes, modified flag, title --------------------------------------

bool ProjectCommands::check_unsaved_changes() {
    // With nothing to lose, the action goes ahead without a question.
    if (!project_modified_)
        return true;
    const std::string name =
        current_project_file_.empty() ? _("Untitled Project") : base_name(current_project_file_);
    const int answer =
        prompts_.message_box(dialog_parent_, format_message(_("Save changes to {}?"), name),
                             _("Unsaved Changes"), wxYES_NO | wxCANCEL | wxICON_QUESTION);
    // No discards the changes and Yes saves them. Any other answer, such as Cancel or closing the
    // box, stops the pending action.
    if (answer == wxNO)
        return true;
    if (answer != wxYES)
        return false;
    // A bound project is saved in place, and the action goes on only if the write succeeded.
    if (!current_project_file_.empty())
        return save_to(current_project_file_);
    const auto path = ask_save_path();
    if (!path)
        return false;
    const bool saved = save_to(*path);
    bind_to(*path);
    // A show that could not be saved is never dropped.
    return saved;
}

void ProjectCommands::mark_modified() {
    // When the flag is already set, the title refresh is skipped, so repeated edits do not call
    // the callback each time.
    if (project_modified_)
        return;
    project_modified_ = true;
    update_window_title();
}

void ProjectCommands::clear_modified() {
    project_modified_ = false;
    update_window_title();
}

// Example: an unbound, modified project gives APP_NAME, ' v', APP_VERSION and then ' [Unsaved]'. A
// bound project gives APP_NAME, ' - ' and the file's base name.
std::string ProjectCommands::window_title() const {
    std::string title = current_project_file_.empty()
                            ? std::string(APP_NAME) + " v" + APP_VERSION
                            : std::string(APP_NAME) + " - " + base_name(current_project_file_);
    if (project_modified_)
        title += " " + _("[Unsaved]");
    return title;
}

void ProjectCommands::update_window_title() {
    if (callbacks_.title_changed)
        callbacks_.title_changed(window_title());
}

// ---- The arrangement ----------------------------------------------------------------

ProjectData ProjectCommands::get_project_data() const {
    return MixerProject::get_project_data(mixer_);
}

void ProjectCommands::load_project_data(const ProjectData& data) {
    // The load returns the ids of decks whose files could not be loaded. Those decks are marked
    // missing instead of failing the whole open.
    const std::vector<int> failed = MixerProject::load_project_data(mixer_, data);
    // The mixer controls are refreshed only when the record has a mixer part.
    if (data.mixer)
        update_mixer_ui();
    for (const int deck_id : failed)
        if (Deck* deck = mixer_.get_deck_by_id(deck_id))
            deck_commands_._mark_deck_file_missing(*deck);
    // Only deck slots the mixer has are reported, so extra entries in a longer record are skipped;
    // slots with an empty record are not reported either.
    const std::size_t decks =
        std::min(data.decks.size(), static_cast<std::size_t>(mixer_.num_decks));
    for (std::size_t i = 0; i < decks; ++i)
        if (!data.decks[i].empty())
            report_deck_changed(*mixer_.get_deck(static_cast<int>(i)));
}

void ProjectCommands::reset_to_defaults() {
    // Playback stops before any deck is unloaded.
    mixer_.stop_all();
    for (int i = 0; i < mixer_.num_decks; ++i) {
        Deck& deck = *mixer_.get_deck(i);
        deck.unload();
        deck.set_volume(1.0);
        deck.set_balance(0.0);
        deck.set_mute(false);
        deck.set_loop(false);
        // Default names are 1-based: index 0 becomes 'Deck 1'.
        deck.set_name("Deck " + std::to_string(i + 1));
        // The deck's cached audio is dropped together with its file.
        mixer_.clear_deck_cache(deck.deck_id);
    }
    mixer_.set_master_volume(0.8);
    mixer_.set_mode(Mixer::Mode::mixer);
    mixer_.active_deck_index.store(0);
    // Automation settings come from the stored settings, not from the project.
    read_automation_settings();
    // The mode is already 'mixer' here, so update_mixer_ui only refreshes the controls and returns
    // before its re-entry step.
    update_mixer_ui();
    if (callbacks_.all_decks_changed)
        callbacks_.all_decks_changed();
}

void ProjectCommands::read_automation_settings() {
    mixer_.automatic_switcher().set_settings(AutomaticSettings::from_settings(settings_));
}

void ProjectCommands::update_mixer_ui() {
    if (callbacks_.mixer_controls_changed)
        callbacks_.mixer_controls_changed();
    // A mode stored from a record has not started its machinery: enter it
    // again from "mixer" (the record keeps every other setting).
    const Mixer::Mode mode = mixer_.mode();
    // The mixer mode needs no re-entry.
    if (mode == Mixer::Mode::mixer)
        return;
    // The mode is read back as text from the mixer's own record because set_mode takes that string
    // later. A missing or non-string value gives an empty string.
    Record record = mixer_.to_dict();
    const Value* text = record.find("mode");
    const std::string mode_text =
        text && std::holds_alternative<std::string>(*text) ? std::get<std::string>(*text) : "";
    record.set("mode", "mixer");
    mixer_.from_dict(record);
    mixer_.set_mode(std::string_view(mode_text));
    // For these three modes, the row of the active deck is selected in the list after the switch;
    // other modes leave the selection as it is.
    if (mode == Mixer::Mode::solo || mode == Mixer::Mode::automatic ||
        mode == Mixer::Mode::multiroom) {
        if (callbacks_.select_deck_row)
            callbacks_.select_deck_row(mixer_.active_deck_index.load());
    }
}

// ---- Recent files ----------------------------------------------------------------------

std::vector<ProjectCommands::RecentItem> ProjectCommands::recent_items() const {
    std::vector<RecentItem> items;
    int number = 0;
    for (const std::string& entry : settings_.get_recent_files()) {
        ++number;
        const std::string name = is_address(entry) ? entry : base_name(entry);
        // Labels are numbered from 1, with '&' so the number is the menu mnemonic. Example: the
        // second entry 'C:/a/show.wav' gives '&2. ' followed by its base name; addresses are shown
        // whole.
        items.push_back({"&" + std::to_string(number) + ". " + name, entry});
    }
    return items;
}

void ProjectCommands::open_recent(const std::string& entry) {
    // The entry goes into the first deck whose file path is absent or empty. If every deck has
    // one, deck 0 is loaded over.
    Deck* deck = nullptr;
    for (int i = 0; i < mixer_.num_decks && !deck; ++i) {
        Deck* candidate = mixer_.get_deck(i);
        const auto source = candidate->file_path();
        if (!source || source->empty())
            deck = candidate;
    }
    if (!deck)
        deck = mixer_.get_deck(0);
    // If even deck 0 is null, the entry is ignored.
    if (!deck)
        return;

    if (is_address(entry)) {
        // A stream that fails to load is removed from the recent list at once, and its deck row is
        // redrawn before the error box.
        if (!deck->load_file(entry)) {
            settings_.remove_recent_file(entry);
            report_recent_files_changed();
            report_deck_changed(*deck);
            show_error(_("Failed to load stream"));
            return;
        }
        deck_commands_._apply_new_source_rule(*deck);
        report_status(format_message(_("Loaded stream: {}"), entry));
    } else {
        std::error_code error;
        // The error_code form makes an unreadable path count as missing instead of throwing.
        if (!std::filesystem::exists(file_system_path(entry), error)) {
            settings_.remove_recent_file(entry);
            report_recent_files_changed();
            show_error(_("File not found. Removed from recent files."));
            return;
        }
        // A file that exists but fails to load stays in the recent list.
        if (!deck->load_file(entry)) {
            report_deck_changed(*deck);
            show_error(_("Failed to load audio file"));
            return;
        }
        deck_commands_._apply_new_source_rule(*deck);
        // Only files are preloaded; streams are not.
        deck_commands_._preload_deck_audio(*deck);
        report_status(format_message(_("Loaded: {}"), base_name(entry)));
    }
    report_deck_changed(*deck);
    // A successful load records the entry in the recent list again and counts as a change to the
    // show.
    settings_.add_recent_file(entry);
    report_recent_files_changed();
    mark_modified();
}

void ProjectCommands::clear_recent_files() {
    settings_.clear_recent_files();
    report_recent_files_changed();
    report_status(_("Recent files cleared"));
}

// ---- Reports ------------------------------------------------------------------------------

void ProjectCommands::report_status(const std::string& text) {
    // Each report helper checks its callback, so an owner without a window can leave any of them
    // empty.
    if (callbacks_.status)
        callbacks_.status(text);
}

void ProjectCommands::report_deck_changed(Deck& deck) {
    if (callbacks_.deck_changed)
        callbacks_.deck_changed(deck);
}

void ProjectCommands::report_recent_files_changed() {
    if (callbacks_.recent_files_changed)
        callbacks_.recent_files_changed();
}

void ProjectCommands::show_error(const std::string& message) {
    // Errors go through UserPrompts with an OK button and an error icon, and the answer is
    // ignored.
    prompts_.message_box(dialog_parent_, message, _("Error"), wxOK | wxICON_ERROR);
}

}  // namespace tarvio
