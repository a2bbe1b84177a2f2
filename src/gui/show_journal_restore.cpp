/*
 * At start it looks for the show journal left by a run that did not end cleanly, reads it and
 * repairs the recordings it names. It then asks whether to restore the show and, if so, loads it
 * into the target's project, mixer and decks. An unreadable journal is moved to ".damaged" and a
 * declined one to ".bak". A journal with nothing to restore is removed. A question left unanswered
 * because the program is closing leaves the file in place for the next start.
 */
#include "gui/show_journal_restore.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>
#include <wx/msgdlg.h>

#include "audio/decks/deck.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/wav_header_repair.h"
#include "config/show_journal_record.h"
#include "gui/deck_commands.h"
#include "gui/modal_dialog_registry.h"
#include "gui/project_commands.h"
#include "gui/user_prompts.h"
#include "utils/i18n.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// The logger is fetched once, on first use.
Logger& log() {
    static Logger logger = get_logger("journal");
    return logger;
}

// The suffix is appended to the whole name: "show_journal.tvpj" plus ".bak" gives
// "show_journal.tvpj.bak"; the extension is not replaced.
std::filesystem::path beside(const std::filesystem::path& path, const char* suffix) {
    return std::filesystem::path(path.string() + suffix);
}

/// Moves the journal aside, replacing an earlier copy; the new path.
std::filesystem::path set_aside(const std::filesystem::path& path, const char* suffix) {
    const auto target = beside(path, suffix);
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    if (ec) {
        log()->error("Cannot move the show journal to {}: {}", target.string(), ec.message());
        // When it cannot be moved, the journal is deleted so it is not offered again; the returned
        // path may then name no file.
        std::filesystem::remove(path, ec);
    }
    return target;
}

// Recordings alone count as a show, so repaired recordings are always mentioned in the question.
bool holds_a_show(const ShowJournalRecord& record) {
    if (!record.project_file.empty() || record.project_modified || !record.recordings.empty())
        return true;
    for (const auto& deck : record.project.decks)
        if (!deck.empty())
            return true;
    return false;
}

}  // namespace

ShowJournalRestore::Outcome ShowJournalRestore::offer(const std::filesystem::path& path,
                                                      Target target) {
    std::error_code ec;
    // The error_code overload makes a failed check count as no journal instead of throwing.
    if (!std::filesystem::exists(path, ec))
        return Outcome::none;

    ShowJournalRecord record;
    try {
        // Any failure to open or parse the file, through an exception, sends it to the damaged
        // case.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot be opened");
        std::ostringstream text;
        text << in.rdbuf();
        record = ShowJournalRecord::from_text(text.str(), path.parent_path());
    } catch (const std::exception& e) {
        const auto aside = set_aside(path, ".damaged");
        log()->error("Show journal {} is damaged ({}); set aside as {}", path.string(), e.what(),
                     aside.string());
        return Outcome::damaged;
    }
    log()->warn("Show journal from {} found: the last run did not end cleanly", record.saved_at);
    // Repair runs before the question, so it happens whatever the answer is.
    const std::vector<std::string> recordings = repair_recordings(record);
    if (!holds_a_show(record)) {
        // There is nothing to restore, so the journal is removed without asking.
        std::filesystem::remove(path, ec);
        return Outcome::none;
    }

    std::string question =
        fmt::format(fmt::runtime(_("Tarvio did not close normally. Restore the show from {}?")),
                    record.saved_at);
    if (!recordings.empty()) {
        std::string names;
        // Example: "a.wav" and "b.wav" become "a.wav, b.wav".
        for (const auto& name : recordings)
            names += (names.empty() ? "" : ", ") + name;
        question += "\n\n" + fmt::format(fmt::runtime(_("Recordings of that show: {}")), names);
    }
    // The question is spoken before the modal box opens and blocks.
    if (target.speak)
        target.speak(question);
    const int answer = target.prompts.message_box(target.parent, question, _("Restore Show"),
                                                  wxYES_NO | wxICON_QUESTION);
    const ModalDialogRegistry* dialogs = ModalDialogRegistry::current();
    // A non-yes answer while the registry reports the program ending means the box was closed by
    // shutdown, not by the user.
    if (answer != wxYES && dialogs != nullptr && dialogs->ending()) {
        log()->info(
            "The program closes before the restore question was answered; the journal "
            "is kept for the next start");
        return Outcome::unanswered;
    }
    if (answer != wxYES) {
        const auto aside = set_aside(path, ".bak");
        log()->info("Show not restored; the journal is kept as {}", aside.string());
        return Outcome::declined;
    }
    restore(record, target);
    return Outcome::restored;
}

void ShowJournalRestore::restore(const ShowJournalRecord& record, Target& target) {
    // The project is reset first, so nothing of this session mixes with the journal's show.
    target.project.reset_to_defaults();
    try {
        target.project.load_project_data(record.project);
    } catch (const std::exception& e) {
        // What could be applied stays: better most of the show than none.
        log()->error("Show journal partly restored: {}", e.what());
    }
    // An index out of range, such as -1 or num_decks, leaves the current active deck.
    if (record.active_deck >= 0 && record.active_deck < target.mixer.num_decks)
        target.mixer.set_active_deck(record.active_deck);
    target.project_file = record.project_file;
    target.project_modified = record.project_modified;
    // After the mode is entered again (which puts the decks' records back):
    // the transport comes last.
    target.project.update_mixer_ui();
    // Example: a journal with six decks and a mixer with four restores the first four.
    const int decks = std::min<int>(target.mixer.num_decks, static_cast<int>(record.decks.size()));
    for (int i = 0; i < decks; ++i) {
        const auto& transport = record.decks[static_cast<std::size_t>(i)];
        Deck& deck = *target.mixer.get_deck(i);
        // This skips decks at the start and stopped, streams, soundcard inputs and decks with
        // nothing loaded.
        if ((transport.position_seconds <= 0.0 && !transport.playing) || deck.is_stream() ||
            deck.is_soundcard_input() || deck.state() == Deck::State::empty)
            continue;
        // Seeking needs the decoded audio; the deck waits there, paused
        // when it was on air.
        if (!target.decks._ensure_deck_ready_for_playback(deck))
            continue;
        // A playing deck at position 0 is not sought and waits paused at the start.
        if (transport.position_seconds > 0.0)
            deck.seek(transport.position_seconds);
        if (transport.playing) {
            // A deck that was on air is held paused rather than started again.
            deck.hold_paused();
            log()->info("Deck {} was on air; it waits paused at {:.1f} s", deck.deck_id,
                        deck.get_position_seconds());
        }
    }
    target.project.update_window_title();
    log()->info("Show restored from the journal of {}", record.saved_at);
}

// Returns the file names, not paths, of usable recordings: repaired, intact or not WAV. Failed and
// missing ones are only logged.
std::vector<std::string> ShowJournalRestore::repair_recordings(const ShowJournalRecord& record) {
    std::vector<std::string> kept;
    for (const auto& file : record.recordings) {
        const auto result = WavHeaderRepair::repair(file);
        const std::string name = std::filesystem::path(file).filename().string();
        switch (result.outcome) {
            case WavHeaderRepair::Outcome::repaired:
                log()->warn("Recording {} was not finished; header repaired ({} frames)", file,
                            result.frames);
                kept.push_back(name);
                break;
            case WavHeaderRepair::Outcome::failed:
                log()->error("Cannot repair recording {}: {}", file, result.error);
                break;
            case WavHeaderRepair::Outcome::missing:
                log()->warn("Recording {} named in the show journal is missing", file);
                break;
            case WavHeaderRepair::Outcome::intact:
            case WavHeaderRepair::Outcome::not_wav:
                kept.push_back(name);
                break;
        }
    }
    return kept;
}

}  // namespace tarvio
