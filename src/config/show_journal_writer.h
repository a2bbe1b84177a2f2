// ShowJournalWriter: writes the show journal off the interface thread. The
// interface hands it the latest record (a copy, nothing more); a worker
// thread turns it into text and replaces the journal file in one step
// (write_file_atomically, readable by the owner only), so the file is
// always a whole journal. A record handed in while one is being written
// replaces any other still waiting: only the newest matters.
//
// A failing write (a full disk) is logged once per distinct error and
// tried again with the next record. The owner is told when writing starts
// to fail (with the system's reason) and when it works again, once each.
//
// Threads: submit, flush, discard and the destructor on one owner thread;
// the file is written, and the owner told, on the worker thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "config/show_journal_record.h"

namespace tarvio {

class ShowJournalWriter {
  public:
    /// Told on the worker thread: the reason when writing starts to fail,
    /// nothing when it works again.
    using StateListener = std::function<void(const std::optional<std::string>& failure)>;

    explicit ShowJournalWriter(std::filesystem::path path, StateListener on_state = {});
    /// Writes what is waiting, then ends the worker.
    ~ShowJournalWriter();
    ShowJournalWriter(const ShowJournalWriter&) = delete;
    ShowJournalWriter& operator=(const ShowJournalWriter&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Hands over the newest record to be written.
    void submit(ShowJournalRecord record);
    /// Waits until everything submitted is written (or failed); true when
    /// the last write succeeded.
    bool flush();
    /// Drops what waits, ends the worker and removes the journal file.
    void discard();
    /// Records written so far (tests).
    std::size_t writes() const;

  private:
    void run_();
    void stop_();

    const std::filesystem::path path_;
    const StateListener on_state_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<ShowJournalRecord> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    bool last_ok_ = true;
    std::size_t writes_ = 0;
    std::string last_error_;
    std::thread worker_;
};

}  // namespace tarvio
