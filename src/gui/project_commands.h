// ProjectCommands: binds the window to a project file and keeps track of
// unsaved changes. New, Open, Save and Save As; the question "Save changes
// to {}?" asked before the show is dropped; the window title; the reset of
// every deck to its defaults; the transfer of the whole arrangement to and
// from a project record; the mixer controls refreshed from the mixer; and
// the recent-files list (opening an entry, clearing the list).
//
// The project state itself (the bound file and the modified flag) lives in
// the window's fields, which this class is given by reference and is the
// only one to change. It asks through UserPrompts and reports what the
// window must show through its callbacks, so that it runs the same with or
// without a window.
//
// A failed save never lets the pending New, Open or close go on, and Open
// reads the whole file before it touches the current show.
//
// Threads: user-interface thread only (preloads of recent files run in the
// DeckCommands' preloader).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/project_data.h"

class wxWindow;

namespace tarvio {

class ConfigManager;
class Deck;
class DeckCommands;
class Mixer;
class UserPrompts;

class ProjectCommands {
  public:
    /// What the window shows; each callback may be empty.
    struct Callbacks {
        /// The new window title.
        std::function<void(const std::string&)> title_changed;
        /// A message for status field 0.
        std::function<void(const std::string&)> status;
        /// Mode buttons, master slider and status fields 1 and 2 from the
        /// mixer.
        std::function<void()> mixer_controls_changed;
        /// One deck's row (and the active-deck panel when it shows it).
        std::function<void(Deck&)> deck_changed;
        /// Every row and the active-deck panel.
        std::function<void()> all_decks_changed;
        /// Selects the row of a deck index in the deck list.
        std::function<void(int)> select_deck_row;
        /// The recent-files list changed.
        std::function<void()> recent_files_changed;
    };

    /// One item of the Recent Files submenu.
    struct RecentItem {
        std::string label;
        std::string entry;
    };

    /// The project filter of every project dialog.
    static constexpr const char* kProjectWildcard = "Tarvio Audio Project (*.tvpj)|*.tvpj";

    ProjectCommands(Mixer& mixer, ConfigManager& settings, UserPrompts& prompts,
                    DeckCommands& deck_commands, wxWindow* dialog_parent,
                    std::string& current_project_file, bool& project_modified, Callbacks callbacks);

    void new_project();
    void open_project();
    /// Opens `path` as Open Project does once the file is chosen (after the
    /// question about unsaved changes): a project handed over by a second
    /// start of the program.
    void open_project_file(const std::string& path);
    void save_project();
    void save_project_as();
    /// Writes the project; false (after its message box) when it failed.
    bool save_to(const std::string& path);
    /// Opens the project named on the command line into fresh decks.
    bool open_at_start_up(const std::string& path);

    ProjectData get_project_data() const;
    void load_project_data(const ProjectData& data);
    void reset_to_defaults();
    void update_mixer_ui();

    /// Asks whether to save unsaved changes; true when the pending action
    /// may go ahead.
    bool check_unsaved_changes();
    void mark_modified();
    void clear_modified();
    void update_window_title();
    std::string window_title() const;

    /// The Recent Files items, most recent first.
    std::vector<RecentItem> recent_items() const;
    void open_recent(const std::string& entry);
    void clear_recent_files();

  private:
    /// Reads `path` into fresh decks and binds the window to it.
    void open_(const std::string& path);
    /// The Save As dialog; the chosen path with the extension completed.
    std::optional<std::string> ask_save_path();
    void bind_to(const std::string& path);
    void read_automation_settings();
    void report_status(const std::string& text);
    void report_deck_changed(Deck& deck);
    void report_recent_files_changed();
    void show_error(const std::string& message);

    Mixer& mixer_;
    ConfigManager& settings_;
    UserPrompts& prompts_;
    DeckCommands& deck_commands_;
    wxWindow* dialog_parent_;
    std::string& current_project_file_;
    bool& project_modified_;
    Callbacks callbacks_;
};

}  // namespace tarvio
