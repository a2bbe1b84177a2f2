/*
 * Serialises the show journal. to_text takes the project's sections from
 * ProjectManager::project_document and adds [Journal], a [JournalDeckN] per deck that is playing
 * or moved, and a closing [JournalEnd]. from_text checks the format and the end mark before
 * reading anything. It then reads the project back through project_from_document and each journal
 * field, throwing std::invalid_argument for any missing or malformed value.
 */
#include "config/show_journal_record.h"

#include <stdexcept>

#include "config/ini_document.h"
#include "config/project_manager.h"
#include "config/value_text.h"

namespace tarvio {

namespace {

constexpr const char* kSection = "Journal";
constexpr const char* kFormat = "1";

// Takes a 0-based index, so deck 0 is [JournalDeck1].
std::string deck_section(std::size_t index) {
    return "JournalDeck" + std::to_string(index + 1);
}

// A missing key throws naming both, for example "[Journal] has no saved_at".
std::string required(const IniDocument& doc, std::string_view section, std::string_view key) {
    auto text = doc.get(section, key);
    if (!text)
        throw std::invalid_argument("[" + std::string(section) + "] has no " + std::string(key));
    return *text;
}

template <typename T>
T checked(std::optional<T> value, std::string_view key) {
    if (!value)
        throw std::invalid_argument("bad value of " + std::string(key));
    return *value;
}

}  // namespace

std::string ShowJournalRecord::to_text() const {
    IniDocument doc = ProjectManager::project_document(project);
    // from_text refuses any format other than this one.
    doc.set(kSection, "format", kFormat);
    doc.set(kSection, "saved_at", saved_at);
    doc.set(kSection, "project_file", project_file);
    doc.set(kSection, "project_modified", format_bool(project_modified));
    doc.set(kSection, "active_deck", format_int(active_deck));
    doc.set(kSection, "deck_count", format_int(static_cast<std::int64_t>(decks.size())));
    doc.set(kSection, "recording_count", format_int(static_cast<std::int64_t>(recordings.size())));
    for (std::size_t i = 0; i < recordings.size(); ++i)
        doc.set(kSection, "recording" + std::to_string(i + 1), recordings[i]);
    for (std::size_t i = 0; i < decks.size(); ++i) {
        // A stopped deck at 0.0 gets no section. from_text leaves such a deck at its defaults,
        // which are the same values, so the deck entries read back equal.
        if (!decks[i].playing && decks[i].position_seconds == 0.0)
            continue;
        doc.set(deck_section(i), "playing", format_bool(decks[i].playing));
        doc.set(deck_section(i), "position", format_real(decks[i].position_seconds));
    }
    // The end mark, last in the text: a journal cut short lacks it.
    doc.set("JournalEnd", "complete", format_bool(true));
    return doc.write();
}

ShowJournalRecord ShowJournalRecord::from_text(std::string_view text,
                                               const std::filesystem::path& folder) {
    const IniDocument doc = IniDocument::parse(text);
    // The format is checked first, so a journal of another format is refused before any of its
    // other keys are read.
    if (required(doc, kSection, "format") != kFormat)
        throw std::invalid_argument("unknown journal format");
    if (!checked(parse_bool(required(doc, "JournalEnd", "complete")), "complete"))
        throw std::invalid_argument("the journal is incomplete");
    ShowJournalRecord record;
    // Deck paths are resolved against folder, and a malformed deck value throws
    // std::invalid_argument here too.
    record.project = ProjectManager::project_from_document(doc, folder);
    record.saved_at = required(doc, kSection, "saved_at");
    record.project_file = required(doc, kSection, "project_file");
    record.project_modified =
        checked(parse_bool(required(doc, kSection, "project_modified")), "project_modified");
    record.active_deck =
        static_cast<int>(checked(parse_int(required(doc, kSection, "active_deck")), "active_deck"));
    const auto deck_count = checked(parse_int(required(doc, kSection, "deck_count")), "deck_count");
    const auto recording_count =
        checked(parse_int(required(doc, kSection, "recording_count")), "recording_count");
    // Both counts must lie in 0 ... 1024, so a damaged count cannot drive a huge resize or loop.
    if (deck_count < 0 || deck_count > 1024 || recording_count < 0 || recording_count > 1024)
        throw std::invalid_argument("counts out of range");
    for (std::int64_t i = 0; i < recording_count; ++i)
        record.recordings.push_back(required(doc, kSection, "recording" + std::to_string(i + 1)));
    // decks is sized by the journal's own deck_count, not by the project's deck count.
    record.decks.resize(static_cast<std::size_t>(deck_count));
    for (std::size_t i = 0; i < record.decks.size(); ++i) {
        // A missing section means stopped at 0.0. A present one must hold both playing and
        // position, or it throws.
        if (!doc.has_section(deck_section(i)))
            continue;
        record.decks[i].playing =
            checked(parse_bool(required(doc, deck_section(i), "playing")), "playing");
        record.decks[i].position_seconds =
            checked(parse_real(required(doc, deck_section(i), "position")), "position");
    }
    return record;
}

}  // namespace tarvio
