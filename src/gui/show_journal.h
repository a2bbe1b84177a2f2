// ShowJournal: keeps the running show in a journal file in the settings
// folder, so that the next start can put it back after a crash, a kill or
// a lost power supply (ShowJournalRestore). Once a second it takes a
// snapshot (ShowJournalRecord: the project record, decks playing and
// their positions, the active deck, the bound project file and its
// modified flag, the master and deck recordings in progress) and hands it to its
// ShowJournalWriter when anything but the positions changed since the
// last one, or every ten seconds while a deck plays. Taking the snapshot
// is a copy on the interface thread; the file is written on the writer's
// thread.
//
// When the journal cannot be written (a full disk), on_notice is told once
// "The show journal cannot be written: {reason}. Crash protection is off.";
// the next change (or, while nothing changes, every kPositionInterval) tries
// again, and the first write that works again is told too.
//
// finish() ends it: on a clean end the journal is removed; when the show
// has unsaved changes and the program ends without asking (a signal), the
// last state is written and kept, so the next start offers it.
//
// Threads: interface thread only (the timer runs there).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <wx/timer.h>

#include "config/show_journal_record.h"

namespace tarvio {

class Mixer;
class ProjectCommands;
class Recorder;
class ShowJournalWriter;

class ShowJournal : public wxTimer {
  public:
    static constexpr const char* kFileName = "show_journal.tvpj";
    static constexpr std::chrono::milliseconds kTick{1000};
    static constexpr std::chrono::seconds kPositionInterval{10};

    ShowJournal(std::filesystem::path path, Mixer& mixer, const Recorder* recorder,
                ProjectCommands& project, const std::string& project_file,
                const bool& project_modified);
    ~ShowJournal() override;

    /// Writes the first record and starts the timer.
    void start();
    /// Stops it; `keep`: the final state is written and the file kept,
    /// otherwise the file is removed. Before start() it does nothing: the
    /// last run's journal is left for the next start.
    void finish(bool keep);
    /// The snapshot of now.
    ShowJournalRecord snapshot() const;
    /// One timer tick (tests call it directly); true when a record was
    /// handed to the writer.
    bool tick();
    const std::filesystem::path& path() const { return path_; }
    ShowJournalWriter& writer() { return *writer_; }

    void Notify() override { tick(); }

    /// Told (on this thread) when the journal stops and starts being
    /// written; may be empty. The window writes it to the status bar and
    /// speaks it.
    std::function<void(const std::string&)> on_notice;

  private:
    /// The writer's report, on the interface thread.
    void writer_state_(const std::optional<std::string>& failure);

    const std::filesystem::path path_;
    Mixer& mixer_;
    const Recorder* recorder_;
    ProjectCommands& project_;
    const std::string& project_file_;
    const bool& project_modified_;
    std::unique_ptr<ShowJournalWriter> writer_;
    std::optional<ShowJournalRecord> last_written_;
    std::chrono::steady_clock::time_point last_write_time_;
    /// The last write failed (set on the writer's thread).
    std::atomic<bool> failing_{false};
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace tarvio
