/*
 * A single worker thread writes the newest submitted record to the journal file, while the owner
 * thread only stores it in the one-slot pending_ under mutex_ and signals wake_. The worker takes
 * the record out, sets busy_, writes with the lock released, then relocks to record the outcome
 * and signal idle_, which flush() waits on. stop_() sets stopping_ and joins, but a record already
 * pending when the worker sees stopping_ is still written, so only discard() throws one away.
 * last_ok_ and last_error_ carry the failure state that decides when to log and when to call the
 * listener.
 */
#include "config/show_journal_writer.h"

#include <system_error>

#include "config/atomic_file.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// Function-local static, so the logger is made on first use and shared by both threads.
Logger& log() {
    static Logger logger = get_logger("journal");
    return logger;
}

}  // namespace

ShowJournalWriter::ShowJournalWriter(std::filesystem::path path, StateListener on_state)
    : path_(std::move(path)),
      on_state_(std::move(on_state)),
      worker_(&ShowJournalWriter::run_, this) {}

ShowJournalWriter::~ShowJournalWriter() {
    stop_();
}

void ShowJournalWriter::submit(ShowJournalRecord record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After stopping the worker may already have ended, so a stored record would never be
        // written.
        if (stopping_)
            return;
        // Overwrites any record the worker has not taken yet, so the worker only ever sees the
        // latest one.
        pending_ = std::move(record);
    }
    wake_.notify_one();
}

bool ShowJournalWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Both conditions are needed: pending_ is also empty while the worker is writing the record it
    // just took, which busy_ marks.
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
    return last_ok_;
}

void ShowJournalWriter::discard() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Cleared before stop_ so the worker, woken with stopping_ set, finds nothing and exits
        // instead of writing a file that is removed next.
        pending_.reset();
    }
    stop_();
    std::error_code ec;
    // Runs after the join, so no write can recreate the file afterwards; a file that does not
    // exist is not an error for this overload.
    std::filesystem::remove(path_, ec);
    if (ec)
        log()->error("Cannot remove the show journal {}: {}", path_.string(), ec.message());
}

std::size_t ShowJournalWriter::writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void ShowJournalWriter::stop_() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // The joinable check lets stop_ run twice (discard, then the destructor) without joining
    // twice.
    if (worker_.joinable())
        worker_.join();
}

void ShowJournalWriter::run_() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_)
            return;  // stopping, nothing left to write
        ShowJournalRecord record = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        // Unlocked during the write so submit can replace the pending record and flush can wait
        // meanwhile.
        lock.unlock();
        std::string error;
        std::string reason;
        try {
            write_file_atomically(path_, record.to_text(), FileAccess::owner_only);
        } catch (const std::system_error& e) {
            error = e.what();
            reason = e.code().message();
        } catch (const std::exception& e) {
            error = reason = e.what();
        }
        // The listener fires only on a change: ok to failing passes the reason, failing to ok
        // passes nothing, and a repeated failure stays silent.
        const bool was_ok = last_ok_;
        if (!error.empty() && error != last_error_)
            log()->error("Cannot write the show journal {}: {}", path_.string(), error);
        else if (error.empty() && !last_error_.empty())
            log()->info("Show journal written again");
        // Told outside the lock, before flush() returns, in write order:
        // only this thread writes.
        if (on_state_ && was_ok != error.empty())
            on_state_(error.empty() ? std::nullopt : std::optional<std::string>(reason));
        lock.lock();
        busy_ = false;
        ++writes_;
        // Read by flush() once idle_ wakes it; a failing write also counts in writes_.
        last_ok_ = error.empty();
        last_error_ = error;
        idle_.notify_all();
    }
}

}  // namespace tarvio
