// ShowJournalRestore: the step at start-up that offers the show a journal
// has kept (ShowJournal) after a run that did not end cleanly. It repairs
// the headers of WAV recordings the journal names (master and deck
// recordings a killed program could not finish), then asks, and speaks,
// "Tarvio did not close normally. Restore the show from {time}?", followed
// by the recordings of that show that are there to be found. Yes puts the
// show back: decks, effects, mode, master volume, the active deck,
// positions (file decks that were playing come back paused at their
// positions, the others loaded at theirs; nothing plays by itself), the
// bound project file and its modified flag. No keeps the journal beside it as a backup (one
// previous copy, ".bak") and the show starts fresh. A question ended by a
// closing program (a termination signal: ModalDialogRegistry) was not
// answered: the journal stays as it is, to be offered at the next start. A
// damaged journal is logged and set aside (".damaged"), never a reason to
// stop.
//
// Threads: interface thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class wxWindow;

namespace tarvio {

class DeckCommands;
class Mixer;
class ProjectCommands;
class UserPrompts;
struct ShowJournalRecord;

class ShowJournalRestore {
  public:
    struct Target {
        Mixer& mixer;
        ProjectCommands& project;
        DeckCommands& decks;
        UserPrompts& prompts;
        wxWindow* parent;
        std::function<void(const std::string&)> speak;
        std::string& project_file;
        bool& project_modified;
    };

    /// What happened to the journal at `path`.
    enum class Outcome { none, damaged, declined, unanswered, restored };

    static Outcome offer(const std::filesystem::path& path, Target target);
    /// Puts the show of `record` back (the Yes answer).
    static void restore(const ShowJournalRecord& record, Target& target);
    /// Repairs the WAV recordings the journal names, logging each repair;
    /// the names of those that are there (repaired or intact).
    static std::vector<std::string> repair_recordings(const ShowJournalRecord& record);
};

}  // namespace tarvio
