// FileLoudnessWorker: measures files on a thread of its own, one at a time
// in the order asked, answering from the LoudnessCache when the same
// version of the file was measured before and storing every new result
// there. Reports progress while a file is read and the result at the end.
//
// Threads: request() and the destructor on any control thread. The
// callbacks (set before the first request) run on the worker thread; they
// must not call back into the worker's destructor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio/loudness/block_reader.h"
#include "audio/loudness/loudness_cache.h"
#include "audio/loudness/loudness_measurement.h"

namespace tarvio {

class FileLoudnessWorker {
  public:
    /// Opens a file for reading; null when it cannot be read. The default
    /// reads through libsndfile, and through ffmpeg what libsndfile cannot.
    using Opener = std::function<std::unique_ptr<BlockReader>(const std::string& path)>;

    FileLoudnessWorker(std::shared_ptr<LoudnessCache> cache, Opener opener = {});
    /// Stops reading (a file half read is dropped) and ends the thread.
    ~FileLoudnessWorker();
    FileLoudnessWorker(const FileLoudnessWorker&) = delete;
    FileLoudnessWorker& operator=(const FileLoudnessWorker&) = delete;

    /// Progress of the file being read, 0 ... 1 (worker thread).
    std::function<void(const std::string& path, double fraction)> on_progress;
    /// The result for a path: absent when the file could not be read
    /// (worker thread).
    std::function<void(const std::string& path, const std::optional<LoudnessMeasurement>&)>
        on_measured;

    /// Queues `path` unless it is queued already.
    void request(const std::string& path);
    /// Drops the queued requests that are not yet being read.
    void clear_queue();

  private:
    void run_();
    std::optional<LoudnessMeasurement> measure_(const std::string& path);

    std::shared_ptr<LoudnessCache> cache_;
    Opener opener_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace tarvio
