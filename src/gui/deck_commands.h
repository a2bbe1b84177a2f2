// DeckCommands: the commands that give one deck its source or take it away
// (local file, stream address, sound card input, unload), set and clear its
// intro file and rename it; the check that a deck can be played at all
// (empty deck, missing local file, audio that cannot be decoded) with its
// messages; the rule that a new source drops the decoded audio of the old
// one; and the background decoding of freshly loaded files.
//
// It asks the user through UserPrompts (file and text choosers, the sound
// card input chooser, error boxes) and reports what the window must show
// through its callbacks, so that it runs the same with or without a window.
// Deck state changes go through the deck's and the mixer's operations.
//
// Threads: user-interface thread only. The preload workers it starts run
// in the DeckPreloader; their results come back to this thread through
// install_preloaded_audio().
#pragma once

#include <functional>
#include <memory>
#include <string>

class wxWindow;

namespace tarvio {

class ConfigManager;
class Deck;
class DeckPreloader;
class Mixer;
class UserPrompts;
class FileReader;

class DeckCommands {
  public:
    /// What the window shows after a command; each callback may be empty.
    struct Callbacks {
        /// The deck's row changed (and the active-deck panel, when it shows
        /// this deck).
        std::function<void(Deck&)> deck_changed;
        /// A message for status field 0.
        std::function<void(const std::string&)> status;
        /// A play request failed: the message is written, spoken and the
        /// deck and the global play button are refreshed.
        std::function<void(Deck&, const std::string&)> playback_error;
        /// The project has changes to save.
        std::function<void()> project_modified;
    };

    /// `dialog_parent` owns the dialogs (null: none); `preloader` null: no
    /// background decoding.
    DeckCommands(Mixer& mixer, ConfigManager& settings, UserPrompts& prompts,
                 wxWindow* dialog_parent, DeckPreloader* preloader, Callbacks callbacks);

    /// "Load File": a file chosen in the file dialog becomes the source.
    void load_file(Deck& deck);
    /// "Load URL": a stream address (or a path) typed by the user.
    void load_url(Deck& deck);
    /// "Load sound card input": the input chosen in its dialog.
    void load_soundcard_input(Deck& deck);
    void set_intro_file(Deck& deck);
    /// Does nothing for a deck without an intro file.
    void clear_intro_file(Deck& deck);
    /// Asks for a new name; a blank answer keeps the old one.
    void rename(Deck& deck);
    /// Empties the deck, stopping its recording first.
    void unload(Deck& deck);

    /// True when the deck may start; otherwise the reason has been reported
    /// through playback_error.
    bool _ensure_deck_ready_for_playback(Deck& deck);
    /// The deck's source is a local file that no longer exists.
    bool _is_missing_local_deck_file(const Deck& deck) const;
    /// Puts a deck whose local file is missing into the error state and
    /// drops its decoded audio; true if it did.
    bool _mark_deck_file_missing(Deck& deck);
    /// Drops the decoded audio of the deck's former source.
    void _apply_new_source_rule(Deck& deck);
    std::string _get_missing_file_status_message(const Deck& deck) const;
    /// Starts decoding a local file deck's audio in the background.
    void _preload_deck_audio(Deck& deck);
    /// Installs a preload result when the deck still holds `path`; the deck
    /// that got it, or null.
    Deck* install_preloaded_audio(int deck_id, const std::string& path,
                                  std::shared_ptr<FileReader> audio);

  private:
    void report_deck_changed(Deck& deck);
    void report_status(const std::string& text);
    void report_project_modified();
    void show_error(const std::string& message);

    Mixer& mixer_;
    ConfigManager& settings_;
    UserPrompts& prompts_;
    wxWindow* dialog_parent_;
    DeckPreloader* preloader_;
    Callbacks callbacks_;
};

}  // namespace tarvio
