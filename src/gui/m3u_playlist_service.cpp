/*
 * Runs the window's M3U import and export commands. Import reads the playlist and walks its
 * entries in file order, filling sourceless decks from the lowest index. Each loaded deck gets the
 * new-source rule, a background preload for local files, a deck-changed callback and a
 * recent-files entry; the run ends with one status summary. Export collects every deck's file or
 * stream source, skips sound card inputs, asks for a target and writes the text atomically.
 * Dialogs go through UserPrompts unless an export-chooser callback is set, and every window update
 * goes through the optional callbacks.
 */
#include "gui/m3u_playlist_service.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <wx/defs.h>
#include <wx/filedlg.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "config/atomic_file.h"
#include "config/config_manager.h"
#include "config/m3u_playlist.h"
#include "gui/deck_commands.h"
#include "gui/deck_texts.h"
#include "gui/user_prompts.h"
#include "gui/wx_text.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// Sources that begin with this text are sound card inputs and are never exported, even from a deck
// that does not report itself as one.
constexpr const char* kSoundCardInputPrefix = "[Input] ";

// Maps a read status to its message. ok and unreadable fall through to the generic "no valid
// entries" text, since import_playlist calls this only when no entries came back.
std::string import_failure_message(M3UPlaylist::ReadStatus status) {
    switch (status) {
        case M3UPlaylist::ReadStatus::not_a_file:
            return _("The playlist is not a regular file.");
        case M3UPlaylist::ReadStatus::too_large:
            // Shows the limit in whole MiB, found by integer division.
            return fmt::format(fmt::runtime(_("The playlist is larger than {} MiB.")),
                               M3UPlaylist::kMaxPlaylistBytes / (1024 * 1024));
        case M3UPlaylist::ReadStatus::not_text:
            return _("The playlist is not a text file.");
        case M3UPlaylist::ReadStatus::ok:
        case M3UPlaylist::ReadStatus::unreadable:
            break;
    }
    return _("No valid entries found in playlist.");
}

/// True when the entry names the playlist's own file (by any path).
bool is_the_playlist(const std::string& entry, const std::filesystem::path& playlist) {
    // Stream addresses never name a file, so they skip the filesystem check.
    if (M3UPlaylist::is_url(entry))
        return false;
    // The error_code form of equivalent reports a missing file through error instead of throwing,
    // and any error counts as "not the playlist".
    std::error_code error;
    return std::filesystem::equivalent(
               std::filesystem::path(std::u8string(entry.begin(), entry.end())), playlist, error) &&
           !error;
}

/// What an import did: how many entries loaded, and of the others how many
/// could not be loaded and how many found no free deck.
std::string import_summary(int loaded, int failed, int without_deck) {
    // ngettext takes an unsigned long count; all three counts are tallies and are never negative.
    const auto count = [](int n) { return static_cast<unsigned long>(n); };
    // Short form when nothing was left out: 3 loaded entries give "Imported 3 entries."
    if (failed == 0 && without_deck == 0)
        return fmt::format(fmt::runtime(ngettext("Imported {loaded} entry.",
                                                 "Imported {loaded} entries.", count(loaded))),
                           fmt::arg("loaded", loaded));
    // For example, loaded 2, failed 1 and without_deck 3 give total 6: "Imported 2 of 6 entries; 1
    // could not be loaded; 3 found no free deck".
    const int total = loaded + failed + without_deck;
    std::string text =
        fmt::format(fmt::runtime(ngettext("Imported {loaded} of {total} entry",
                                          "Imported {loaded} of {total} entries", count(total))),
                    fmt::arg("loaded", loaded), fmt::arg("total", total));
    if (failed > 0)
        text += "; " +
                fmt::format(fmt::runtime(ngettext("{failed} could not be loaded",
                                                  "{failed} could not be loaded", count(failed))),
                            fmt::arg("failed", failed));
    if (without_deck > 0)
        text += "; " + fmt::format(fmt::runtime(ngettext("{count} found no free deck",
                                                         "{count} found no free deck",
                                                         count(without_deck))),
                                   fmt::arg("count", without_deck));
    return text;
}

}  // namespace

M3UPlaylistService::M3UPlaylistService(Mixer& mixer, ConfigManager& settings, UserPrompts& prompts,
                                       DeckCommands& deck_commands, wxWindow* owner,
                                       Callbacks callbacks)
    : mixer_(mixer),
      settings_(settings),
      prompts_(prompts),
      deck_commands_(deck_commands),
      owner_(owner),
      callbacks_(std::move(callbacks)) {}

void M3UPlaylistService::import_m3u() {
    const std::string wildcard =
        "M3U Playlist (*.m3u;*.m3u8)|*.m3u;*.m3u8|" + _("All Files") + " (*.*)|*.*";
    const auto path = prompts_.choose_existing_file(owner_, _("Import M3U Playlist"), wildcard);
    if (path)
        import_playlist(*path);
}

void M3UPlaylistService::import_playlist(const std::string& path) {
    const auto read =
        M3UPlaylist::read(std::filesystem::path(std::u8string(path.begin(), path.end())));
    // An empty list covers both a failed read and a readable playlist with no usable entries; only
    // a failure other than unreadable gets the error icon.
    if (read.entries.empty()) {
        const bool failed = read.status != M3UPlaylist::ReadStatus::ok &&
                            read.status != M3UPlaylist::ReadStatus::unreadable;
        prompts_.message_box(owner_, import_failure_message(read.status), _("Import M3U"),
                             wxOK | (failed ? wxICON_ERROR : wxICON_INFORMATION));
        return;
    }
    // The path goes through u8string, so the UTF-8 text is read as UTF-8 on every platform.
    const auto playlist = std::filesystem::path(std::u8string(path.begin(), path.end()));
    const int total = static_cast<int>(read.entries.size());
    int loaded = 0;
    int failed = 0;
    int without_deck = 0;
    for (const auto& entry : read.entries) {
        if (is_the_playlist(entry, playlist)) {
            get_logger("playlist")
                ->warn("Import M3U: {} not loaded: it is the playlist itself", entry);
            ++failed;
            continue;
        }
        Deck* deck = _find_next_free_deck();
        if (!deck) {
            // Once no deck is free, no later entry will find one. So this entry and all entries
            // after it count as without a deck: 10 entries with 4 loaded and 1 failed leave 5.
            without_deck = total - loaded - failed;
            break;
        }
        // The deck logs why it cannot take the entry.
        if (!deck->load_file(entry)) {
            ++failed;
            continue;
        }
        deck_commands_._apply_new_source_rule(*deck);
        // Only local files are preloaded in the background; a stream address is loaded but not
        // preloaded.
        if (!M3UPlaylist::is_url(entry))
            deck_commands_._preload_deck_audio(*deck);
        if (callbacks_.deck_changed)
            callbacks_.deck_changed(*deck);
        // Every loaded entry goes to the recent-files list, but the menu is rebuilt only once,
        // after the loop.
        settings_.add_recent_file(entry);
        ++loaded;
    }
    if (callbacks_.recent_files_changed)
        callbacks_.recent_files_changed();
    // The project counts as modified only when at least one deck got a new source.
    if (loaded > 0 && callbacks_.project_modified)
        callbacks_.project_modified();
    report_status(import_summary(loaded, failed, without_deck));
}

void M3UPlaylistService::export_m3u() {
    // Checked before asking for a file, so no dialog appears when no deck has a source.
    const auto entries = exportable_sources();
    if (entries.empty()) {
        prompts_.message_box(owner_, _("No files loaded in any deck. Nothing to export."),
                             _("Export M3U"), wxOK | wxICON_INFORMATION);
        return;
    }
    const auto chosen = ask_export_file();
    if (!chosen)
        return;
    // The file that is written, and whose name is reported, is export_path's result for the chosen
    // path.
    const auto target = M3UPlaylist::export_path(
        std::filesystem::path(std::u8string(chosen->begin(), chosen->end())));
    // A write failure arrives as an exception; its message is shown and no status is set.
    try {
        write_file_atomically(target, M3UPlaylist::format(entries));
    } catch (const std::exception& error) {
        prompts_.message_box(
            owner_, fmt::format(fmt::runtime(_("Failed to write playlist file: {}")), error.what()),
            _("Error"), wxOK | wxICON_ERROR);
        return;
    }
    const std::u8string name = target.filename().u8string();
    report_status(fmt::format(fmt::runtime(_("Exported {count} entries to {file}")),
                              fmt::arg("count", entries.size()),
                              fmt::arg("file", std::string(name.begin(), name.end()))));
}

// A read failure yields an empty list; the status is dropped.
std::vector<std::string> M3UPlaylistService::parse_m3u_file(const std::string& path) const {
    return M3UPlaylist::read(std::filesystem::path(std::u8string(path.begin(), path.end())))
        .entries;
}

// Deck slots that get_deck returns as null are skipped. A deck counts as free when it has no
// source path or an empty one. The scan starts from deck 0 on every call, so after a failed load
// the same deck is offered to the next entry.
Deck* M3UPlaylistService::_find_next_free_deck() const {
    for (int index = 0; index < mixer_.num_decks; ++index) {
        Deck* deck = mixer_.get_deck(index);
        if (!deck)
            continue;
        const auto source = deck->file_path();
        if (!source || source->empty())
            return deck;
    }
    return nullptr;
}

std::vector<std::string> M3UPlaylistService::exportable_sources() const {
    std::vector<std::string> entries;
    for (int index = 0; index < mixer_.num_decks; ++index) {
        const Deck* deck = mixer_.get_deck(index);
        // A deck flagged as a sound card input is skipped, and so is any source that carries the
        // input prefix.
        if (!deck || deck->is_soundcard_input())
            continue;
        const auto source = deck->file_path();
        if (source && !source->empty() && !source->starts_with(kSoundCardInputPrefix))
            entries.push_back(*source);
    }
    return entries;
}

std::optional<std::string> M3UPlaylistService::ask_export_file() {
    // A set chooser replaces the save dialog entirely.
    if (callbacks_.choose_export_file)
        return callbacks_.choose_export_file(owner_);
    wxFileDialog dialog(owner_, wx_text(_("Export M3U Playlist")), wxString(), wxString(),
                        "M3U Playlist (*.m3u)|*.m3u|M3U8 Playlist (*.m3u8)|*.m3u8",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Cancel gives nullopt, which export_m3u treats as doing nothing.
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return utf8(dialog.GetPath());
}

void M3UPlaylistService::report_status(const std::string& text) {
    if (callbacks_.status)
        callbacks_.status(text);
}

}  // namespace tarvio
