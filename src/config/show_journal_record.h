// ShowJournalRecord: what the show journal holds, so that a show survives a
// crash, a lost power supply or a kill: the project record (the same
// sections a project file has) and what a project does not hold: which
// decks were playing and where, the active deck, the bound project file
// and its modified flag, the recordings in progress and when it was taken.
//
// Its text form is a project file's INI text with one more section,
// [Journal], and one [JournalDeckN] per deck that is playing or away from
// its start, closed by [JournalEnd]. from_text rejects a damaged journal with
// std::invalid_argument, never half-reads it.
//
// Threads: a plain value type; built on the interface thread, written and
// read on any.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/project_data.h"

namespace tarvio {

struct ShowJournalRecord {
    struct DeckTransport {
        bool playing = false;
        double position_seconds = 0.0;
        bool operator==(const DeckTransport&) const = default;
    };

    ProjectData project;
    /// Local time the record was taken, "YYYY-MM-DD HH:MM:SS".
    std::string saved_at;
    /// The bound project file, or empty.
    std::string project_file;
    bool project_modified = false;
    /// 0-based index of the active deck.
    int active_deck = 0;
    /// One per deck in deck order.
    std::vector<DeckTransport> decks;
    /// Files being recorded.
    std::vector<std::string> recordings;

    bool operator==(const ShowJournalRecord&) const = default;

    std::string to_text() const;
    /// Deck paths are read as absolute ones (relative ones against
    /// `folder`). Throws std::invalid_argument for a damaged journal.
    static ShowJournalRecord from_text(std::string_view text, const std::filesystem::path& folder);
};

}  // namespace tarvio
