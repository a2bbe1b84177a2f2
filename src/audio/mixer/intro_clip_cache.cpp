/*
 * Keeps decoded intro clips by path behind one mutex and decodes them one at a time on a worker
 * thread, which the first accepted request starts. request marks an entry pending and queues its
 * path. run_ pops each path and decodes it outside the lock with a copy of the decoder. It stores
 * the result only if clear() has not bumped the generation in the meantime. wait_idle sleeps on
 * idle_, which the worker and clear signal. The destructor sets stopping_, drops the queue and
 * joins the worker.
 */
#include "audio/mixer/intro_clip_cache.h"

#include <exception>
#include <utility>

#include "utils/audio_loggers.h"

namespace tarvio {

IntroClipCache::IntroClipCache(Decoder decoder) : decoder_(std::move(decoder)) {}

IntroClipCache::~IntroClipCache() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // With the queue emptied, the worker leaves after any decode in progress finishes.
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void IntroClipCache::request(const std::string& path) {
    if (path.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        // operator[] creates an absent entry for a path never seen before.
        Entry& entry = entries_[path];
        // A ready clip or a path already queued is not queued twice.
        if (entry.status == Status::ready || entry.queued)
            return;
        // A failed clip keeps that status while it is tried again.
        if (entry.status == Status::absent)
            entry.status = Status::pending;
        entry.queued = true;
        queue_.push_back(path);
        // The worker starts once, on the first accepted request, and runs until stopping_.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run_(); });
    }
    wake_.notify_one();
}

IntroClipCache::Status IntroClipCache::status(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    return it == entries_.end() ? Status::absent : it->second.status;
}

std::shared_ptr<const DecodedAudio> IntroClipCache::get(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || it->second.status != Status::ready)
        return nullptr;
    return it->second.audio;
}

void IntroClipCache::clear() {
    std::map<std::string, Entry> old;  // released outside the lock
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old.swap(entries_);
        queue_.clear();
        ++generation_;
    }
    // Waiters wake because the queue is now empty. A decode in progress still keeps busy_ true, so
    // they keep waiting until it ends.
    idle_.notify_all();
}

void IntroClipCache::wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (queue_.empty() && !busy_); });
}

void IntroClipCache::set_decoder(Decoder decoder) {
    std::lock_guard<std::mutex> lock(mutex_);
    decoder_ = std::move(decoder);
}

void IntroClipCache::run_() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            break;
        std::string path = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const std::uint64_t generation = generation_;
        // The decoder is copied under the lock, so set_decoder can replace it while this copy
        // decodes.
        Decoder decoder = decoder_;
        lock.unlock();
        std::shared_ptr<const DecodedAudio> audio;
        // A missing decoder, a null result, an exception or a clip with zero frames all end as
        // failed.
        try {
            if (decoder)
                audio = decoder(path);
        } catch (const std::exception& e) {
            mixer_log()->error("Error decoding intro file {}: {}", path, e.what());
        }
        lock.lock();
        busy_ = false;
        if (generation == generation_ && !stopping_) {
            Entry& entry = entries_[path];
            entry.queued = false;
            entry.audio = audio;
            entry.status = audio && audio->frames() > 0 ? Status::ready : Status::failed;
        }
        // idle_ is signalled each time the queue drains, after busy_ is cleared.
        if (queue_.empty())
            idle_.notify_all();
    }
    busy_ = false;
    idle_.notify_all();
}

}  // namespace tarvio
