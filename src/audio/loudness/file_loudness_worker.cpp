/*
 * Measures queued files one at a time on its own thread. request() appends a path under mutex_ and
 * wakes run_. run_ takes the front path, asks measure_ for a result (from the cache first, then
 * through the opener and FileLoudnessAnalyzer) and hands it to on_measured. The destructor clears
 * the queue, sets cancel_ so that a file half read stops at its next block, and joins the thread.
 */
#include "audio/loudness/file_loudness_worker.h"

#include <algorithm>
#include <exception>

#include "audio/loudness/ffmpeg_block_reader.h"
#include "audio/loudness/file_loudness_analyzer.h"
#include "audio/loudness/sndfile_block_reader.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

Logger& log() {
    static Logger logger = get_logger("loudness");
    return logger;
}

}  // namespace

FileLoudnessWorker::FileLoudnessWorker(std::shared_ptr<LoudnessCache> cache, Opener opener)
    : cache_(std::move(cache)),
      opener_(opener ? std::move(opener)
                     : Opener([](const std::string& path) -> std::unique_ptr<BlockReader> {
                           // What libsndfile cannot read, ffmpeg decodes.
                           if (auto reader = SndfileBlockReader::open(path))
                               return reader;
                           return FfmpegBlockReader::open(path);
                       })),
      thread_([this] { run_(); }) {}

FileLoudnessWorker::~FileLoudnessWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    // cancel_ is atomic and set outside the lock; the analyzer polls it between blocks.
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void FileLoudnessWorker::request(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A path already waiting is not queued twice; the path being read now has left the queue
        // and can be queued again.
        if (std::find(queue_.begin(), queue_.end(), path) != queue_.end())
            return;
        queue_.push_back(path);
    }
    wake_.notify_one();
}

void FileLoudnessWorker::clear_queue() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

void FileLoudnessWorker::run_() {
    for (;;) {
        std::string path;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            path = std::move(queue_.front());
            queue_.pop_front();
        }
        std::optional<LoudnessMeasurement> result;
        try {
            result = measure_(path);
        } catch (const std::exception& e) {
            log()->warn("Could not measure the loudness of {}: {}", path, e.what());
        }
        // After a cancel no result is delivered, so a half-read file never reaches on_measured.
        if (cancel_.load())
            return;
        if (on_measured)
            on_measured(path, result);
    }
}

std::optional<LoudnessMeasurement> FileLoudnessWorker::measure_(const std::string& path) {
    // load() reads the cache file only on its first call; calling it here keeps that file I/O on
    // the worker thread.
    cache_->load();
    const auto key = LoudnessCache::key_of(path);
    // A path that is gone or is not a regular file counts as unreadable without being opened.
    if (!key)
        return std::nullopt;
    if (auto known = cache_->find(*key))
        return known;
    auto reader = opener_(path);
    if (!reader)
        return std::nullopt;
    const auto result = FileLoudnessAnalyzer::measure(
        *reader,
        [&](double fraction) {
            if (on_progress)
                on_progress(path, fraction);
        },
        &cancel_);
    // A file rewritten while it was read is measured again next time.
    const auto after = LoudnessCache::key_of(path);
    // The result is stored only when size and modification time are unchanged after reading; a
    // cancelled read returns nullopt and stores nothing.
    if (result && after && after->size == key->size && after->mtime_ns == key->mtime_ns)
        cache_->store(*key, *result);
    return result;
}

}  // namespace tarvio
