// ProjectManager: reads and writes project files (".tvpj"), the INI text
// that saves the arrangement of decks: the mixer's record, one record and
// one effect-chain record per deck, and the master chain's record.
//
// Written layout, in order: [DEFAULT] with the comment line
// "; tarvio audio player project = ", [General] deck_count, [Mixer],
// [Deck1] ... [DeckN] (an empty deck holds only "; empty deck = "),
// [MasterEffects] when not empty, then [DeckNEffects] for each deck whose
// record and chain record are both non-empty. Values in their text form:
// True/False, decimal whole numbers, the shortest real that reads back the
// same (always a digit after the point, 1e-05 below 0.0001), None for an
// absent value, texts verbatim. Keys beginning with "_" are not written.
//
// Read back, deck paths are resolved against the project's folder and the
// written and resolved forms are kept under four extra keys, so that a deck
// still using the same file is saved with the path as it was written.
//
// Threads: user-interface thread; keeps no state.
#pragma once

#include <filesystem>
#include <string>

#include "config/ini_document.h"
#include "config/project_data.h"

namespace tarvio {

class ProjectManager {
  public:
    /// Writes the project, replacing any file at the path in one step (the
    /// old file stays whole if writing fails). Throws ProjectError
    /// "Failed to save project: <reason>".
    static void save_project(const std::filesystem::path& file_path, const ProjectData& data);

    /// Reads a project. Deck records hold texts, except mute and loop
    /// (switches) and volume and balance (real numbers); mixer and effect
    /// records hold texts. Throws ProjectError "Failed to load project:
    /// <reason>" for an unreadable or malformed file.
    static ProjectData load_project(const std::filesystem::path& file_path);

    /// The project's sections as save_project writes them, for writers
    /// that add sections of their own (the show journal).
    static IniDocument project_document(const ProjectData& data);
    /// The project held by a parsed document, paths resolved against
    /// `folder`, as load_project reads it. Throws std::invalid_argument for
    /// a malformed value.
    static ProjectData project_from_document(const IniDocument& doc,
                                             const std::filesystem::path& folder);

    /// A path of the file resolved against the project folder: empty texts
    /// and http(s) addresses unchanged, absolute paths as written, others
    /// joined to the folder, normalised, links followed. A leading "~" is
    /// taken for the home folder and expanded.
    static std::string _resolve_project_relative_path(const std::string& value,
                                                      const std::filesystem::path& project_folder);

    /// The larger of [General] deck_count (10 when absent) and the highest N
    /// of a section "Deck<N>", at most the largest deck count. Throws
    /// std::invalid_argument when deck_count is not a whole number.
    static int _get_project_deck_count(const IniDocument& parsed);
};

}  // namespace tarvio
