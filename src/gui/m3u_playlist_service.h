// M3UPlaylistService: the window's M3U playlist commands. Import asks for a
// playlist, reads it (M3UPlaylist) and loads its entries one after the
// other into the decks that have no source yet, each loaded file decoded in
// the background. An entry naming the playlist's own file is never loaded;
// the decks refuse what cannot be a source (a folder, device, pipe, /proc
// file, a text longer than SourceCheck allows) and log why. The status
// says how many entries loaded, how many could not be loaded and how many
// found no free deck. Export
// writes the sources of all decks that hold a file or a stream address; a
// deck holding a sound card input is left out, as its source names no file
// that a later import could load.
//
// It asks through UserPrompts (the playlist chooser and message boxes) and
// an export-file chooser of its own, and reports what the window shows
// through its callbacks, so it runs the same with or without a window.
//
// Threads: user-interface thread only; the preloads it starts run in the
// DeckPreloader behind DeckCommands.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace tarvio {

class ConfigManager;
class Deck;
class DeckCommands;
class Mixer;
class UserPrompts;

class M3UPlaylistService {
  public:
    /// What the window shows after a command; each callback may be empty.
    struct Callbacks {
        /// A deck got a new source.
        std::function<void(Deck&)> deck_changed;
        /// A message for status field 0.
        std::function<void(const std::string&)> status;
        /// The recent-files list changed: rebuild its submenu.
        std::function<void()> recent_files_changed;
        std::function<void()> project_modified;
        /// Asks where to write a playlist; empty: the save dialog.
        std::function<std::optional<std::string>(wxWindow*)> choose_export_file;
    };

    /// `owner` is the dialogs' parent (null: none).
    M3UPlaylistService(Mixer& mixer, ConfigManager& settings, UserPrompts& prompts,
                       DeckCommands& deck_commands, wxWindow* owner, Callbacks callbacks);

    /// Asks for a playlist and imports it.
    void import_m3u();
    /// Loads the entries of the playlist at `path` into free decks.
    void import_playlist(const std::string& path);
    /// Asks for a file and writes the decks' sources to it.
    void export_m3u();

    /// The playlist's entries in file order (none when it cannot be read).
    std::vector<std::string> parse_m3u_file(const std::string& path) const;
    /// The first deck without a source, in deck order, or null.
    Deck* _find_next_free_deck() const;

  private:
    std::vector<std::string> exportable_sources() const;
    std::optional<std::string> ask_export_file();
    void report_status(const std::string& text);

    Mixer& mixer_;
    ConfigManager& settings_;
    UserPrompts& prompts_;
    DeckCommands& deck_commands_;
    wxWindow* owner_;
    Callbacks callbacks_;
};

}  // namespace tarvio
