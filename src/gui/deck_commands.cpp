/*
 * Carries out the per-deck commands: each asks through UserPrompts, returns quietly when the user
 * cancels or gives blank text, changes the deck through Deck and Mixer, and reports through the
 * optional callbacks. A successful load follows one order: drop the old decoded audio, start
 * background decoding for a local file, report status and the deck, restart multiroom routing, add
 * files and addresses to the recent list, and mark the project modified. A failed load shows an
 * error box and still refreshes the deck. The playback check and install_preloaded_audio guard
 * against stale state: a vanished file, a deck given another source, or audio a play request
 * already installed.
 */
#include "gui/deck_commands.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <wx/defs.h>

#include "audio/core/deck_preloader.h"
#include "audio/decks/deck.h"
#include "audio/decoding/decoded_audio.h"
#include "audio/mixer/mixer.h"
#include "audio/sources/input_device_info.h"
#include "config/config_manager.h"
#include "config/defaults.h"
#include "gui/deck_texts.h"
#include "gui/user_prompts.h"
#include "utils/i18n.h"
#include "utils/source_check.h"

namespace tarvio {

namespace {

// The file dialogs' filter: description and pattern pairs joined by bars.
std::string audio_file_wildcard() {
    std::string wildcard;
    // Each pair adds "description|pattern", e.g. two formats give "A|*.a|B|*.b".
    for (const auto& [description, pattern] : SUPPORTED_FILE_FORMATS) {
        if (!wildcard.empty())
            wildcard += "|";
        wildcard += description + "|" + pattern;
    }
    return wildcard;
}

std::string format_message(const std::string& pattern, const std::string& value) {
    // fmt::runtime because the translated pattern is only known at run time; its {} receives
    // value.
    return fmt::format(fmt::runtime(pattern), value);
}

}  // namespace

DeckCommands::DeckCommands(Mixer& mixer, ConfigManager& settings, UserPrompts& prompts,
                           wxWindow* dialog_parent, DeckPreloader* preloader, Callbacks callbacks)
    : mixer_(mixer),
      settings_(settings),
      prompts_(prompts),
      dialog_parent_(dialog_parent),
      preloader_(preloader),
      callbacks_(std::move(callbacks)) {}

void DeckCommands::load_file(Deck& deck) {
    const auto path = prompts_.choose_existing_file(dialog_parent_, _("Choose an audio file"),
                                                    audio_file_wildcard());
    // A cancelled dialog leaves deck and project untouched.
    if (!path)
        return;
    if (!deck.load_file(*path)) {
        // The row is refreshed even on failure, so it shows whatever state load_file left the deck
        // in.
        show_error(_("Failed to load audio file"));
        report_deck_changed(deck);
        return;
    }
    // The old source's decoded audio is dropped before the new one is decoded, so it cannot play
    // for the new source.
    _apply_new_source_rule(deck);
    // The result comes back later through install_preloaded_audio.
    _preload_deck_audio(deck);
    report_status(format_message(_("Loaded: {}"), base_name(*path)));
    report_deck_changed(deck);
    mixer_.restart_multiroom_routing();
    // The recent list keeps the full path; the status shows only the base name.
    settings_.add_recent_file(*path);
    report_project_modified();
}

void DeckCommands::load_url(Deck& deck) {
    const auto text =
        prompts_.enter_text(dialog_parent_, _("Enter stream URL:"), _("Load Stream"), "http://");
    if (!text)
        return;
    // Blanks around the address are removed; an all-blank answer counts as cancelling.
    const std::string url = trimmed(*text);
    if (url.empty())
        return;
    // Checked before loading; the limit is shown in whole KiB by integer division.
    if (SourceCheck::too_long(url)) {
        show_error(
            fmt::format(fmt::runtime(_("The address is longer than {} KiB and cannot be loaded.")),
                        SourceCheck::kMaxSourceBytes / 1024));
        return;
    }
    // Addresses are not preloaded, unlike local files.
    if (!deck.load_file(url)) {
        show_error(_("Failed to load stream"));
        report_deck_changed(deck);
        return;
    }
    _apply_new_source_rule(deck);
    report_status(format_message(_("Loaded stream: {}"), url));
    report_deck_changed(deck);
    mixer_.restart_multiroom_routing();
    settings_.add_recent_file(url);
    report_project_modified();
}

void DeckCommands::load_soundcard_input(Deck& deck) {
    const auto device = prompts_.choose_input_device(dialog_parent_);
    if (!device)
        return;
    // The id opens the input, the name goes into the messages; inputs are not added to the recent
    // list.
    if (!deck.load_soundcard_input(device->id, device->name)) {
        show_error(_("Failed to open sound card input"));
        report_deck_changed(deck);
        return;
    }
    _apply_new_source_rule(deck);
    report_status(format_message(_("Loaded sound card input: {}"), device->name));
    report_deck_changed(deck);
    mixer_.restart_multiroom_routing();
    report_project_modified();
}

void DeckCommands::set_intro_file(Deck& deck) {
    const auto path = prompts_.choose_existing_file(dialog_parent_, _("Choose an intro audio file"),
                                                    audio_file_wildcard());
    if (!path)
        return;
    // Any chosen file is accepted without a check, so this command has no error path.
    deck.set_intro_file(*path);
    report_status(
        fmt::format(fmt::runtime(_("Intro set for {}: {}")), deck.name(), base_name(*path)));
    report_deck_changed(deck);
    report_project_modified();
}

void DeckCommands::clear_intro_file(Deck& deck) {
    const auto intro = deck.intro_file();
    // An empty path counts as no intro: no status and no project change.
    if (!intro || intro->empty())
        return;
    deck.set_intro_file(std::nullopt);
    report_status(format_message(_("Intro cleared for {}"), deck.name()));
    report_deck_changed(deck);
    report_project_modified();
}

void DeckCommands::rename(Deck& deck) {
    const auto text = prompts_.enter_text(dialog_parent_, _("Enter new deck name:"),
                                          _("Rename Deck"), deck.name());
    if (!text)
        return;
    const std::string name = trimmed(*text);
    if (name.empty())
        return;
    // The name is stored trimmed.
    deck.set_name(name);
    report_deck_changed(deck);
    report_project_modified();
}

void DeckCommands::unload(Deck& deck) {
    // Its stop report reaches the window like any other recording's.
    if (mixer_.is_deck_recording(deck.deck_id))
        mixer_.stop_deck_recording(deck.deck_id);
    // The recording was stopped first, while the deck still held its source.
    deck.unload();
    // Drops any decoded audio so the empty deck holds none.
    _apply_new_source_rule(deck);
    mixer_.restart_multiroom_routing();
    report_deck_changed(deck);
    report_project_modified();
}

bool DeckCommands::_ensure_deck_ready_for_playback(Deck& deck) {
    // Returns false so each check can end with return fail(...).
    auto fail = [&](const std::string& message) {
        if (callbacks_.playback_error)
            callbacks_.playback_error(deck, message);
        return false;
    };
    // Checks run in order: empty deck, missing file, then decoding.
    if (deck.state() == Deck::State::empty)
        return fail(_("Deck is empty"));
    // Checked before decoding so a missing file gets the file-not-found message rather than a
    // decode error.
    if (_mark_deck_file_missing(deck))
        return fail(_get_missing_file_status_message(deck));
    // Decodes on this thread when the preload has not finished yet.
    if (!deck.is_playing.load() && !mixer_.ensure_deck_loaded(deck)) {
        // The file may have vanished during decoding; that gives the more exact message.
        if (_mark_deck_file_missing(deck))
            return fail(_get_missing_file_status_message(deck));
        // Any other decode failure puts the deck into the error state with a general message.
        deck.mark_error();
        return fail(fmt::format(fmt::runtime(_("Cannot play '{}': audio could not be loaded")),
                                deck.name()));
    }
    return true;
}

bool DeckCommands::_is_missing_local_deck_file(const Deck& deck) const {
    // Streams and inputs have no local file; a deck without a path is not counted as missing.
    if (deck.is_stream() || deck.is_soundcard_input())
        return false;
    const auto source = deck.file_path();
    if (!source || source->empty())
        return false;
    std::error_code error;
    // u8path reads the stored UTF-8 text; with the error_code overload a path that cannot be
    // checked returns false, so it counts as missing.
    return !std::filesystem::exists(std::filesystem::u8path(*source), error);
}

bool DeckCommands::_mark_deck_file_missing(Deck& deck) {
    if (!_is_missing_local_deck_file(deck))
        return false;
    deck.mark_error();
    // Dropping the audio keeps a stale decoded copy from playing.
    mixer_.install_deck_audio(deck.deck_id, nullptr);
    return true;
}

void DeckCommands::_apply_new_source_rule(Deck& deck) {
    mixer_.install_deck_audio(deck.deck_id, nullptr);
}

std::string DeckCommands::_get_missing_file_status_message(const Deck& deck) const {
    const auto source = deck.file_path();
    const std::string file = source && !source->empty() ? base_name(*source) : _("Unknown file");
    return fmt::format(fmt::runtime(_("Cannot play '{}': file not found ({})")), deck.name(), file);
}

void DeckCommands::_preload_deck_audio(Deck& deck) {
    // Without a preloader, decoding happens in _ensure_deck_ready_for_playback on this thread.
    if (!preloader_ || deck.is_stream() || deck.is_soundcard_input())
        return;
    const auto path = deck.file_path();
    if (!path || path->empty())
        return;
    // Keyed by deck id and path so the result can be matched on return.
    preloader_->start(deck.deck_id, *path);
}

Deck* DeckCommands::install_preloaded_audio(int deck_id, const std::string& path,
                                            std::shared_ptr<FileReader> audio) {
    // A failed preload installs nothing.
    if (!audio)
        return nullptr;
    Deck* deck = mixer_.get_deck_by_id(deck_id);
    // The same-source test: a deck that was given another source meanwhile
    // keeps it.
    if (!deck || deck->is_stream() || deck->is_soundcard_input() || deck->file_path() != path)
        return nullptr;
    // A play request that came first opened a reader already: it stays.
    if (mixer_.loaded_audio_cache().contains(deck_id))
        return nullptr;
    // The reader passes into the mixer's keeping for this deck.
    mixer_.install_deck_reader(deck_id, std::move(audio));
    // The caller gets the deck so it can refresh its row.
    return deck;
}

void DeckCommands::report_deck_changed(Deck& deck) {
    // Each callback may be empty; the report helpers then do nothing.
    if (callbacks_.deck_changed)
        callbacks_.deck_changed(deck);
}

void DeckCommands::report_status(const std::string& text) {
    if (callbacks_.status)
        callbacks_.status(text);
}

void DeckCommands::report_project_modified() {
    if (callbacks_.project_modified)
        callbacks_.project_modified();
}

void DeckCommands::show_error(const std::string& message) {
    // A modal error box with a single OK button, parented to dialog_parent_.
    prompts_.message_box(dialog_parent_, message, _("Error"), wxOK | wxICON_ERROR);
}

}  // namespace tarvio
