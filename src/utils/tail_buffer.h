// TailBuffer: keeps the last `limit` bytes of a text that arrives in pieces
// (a child's standard error), dropping the oldest bytes beyond the limit.
//
// Threads: append() from one drain thread, text() from any thread (guarded).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace tarvio {

class TailBuffer {
  public:
    explicit TailBuffer(std::size_t limit = 64 * 1024) : limit_(limit) {}

    void set_limit(std::size_t limit) {
        std::lock_guard lock(mutex_);
        limit_ = limit;
        trim_();
    }

    void append(const char* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        if (size >= limit_) {
            text_.assign(data + size - limit_, limit_);
            return;
        }
        text_.append(data, size);
        trim_();
    }

    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    void trim_() {
        if (text_.size() > limit_)
            text_.erase(0, text_.size() - limit_);
    }

    mutable std::mutex mutex_;
    std::size_t limit_;
    std::string text_;
};

}  // namespace tarvio
