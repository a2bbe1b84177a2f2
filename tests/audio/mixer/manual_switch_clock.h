// ManualSwitchClock: a switch clock that only moves when the test says so,
// so that the switching thread's waits of seconds pass in no time and in a
// known order. The test moves the time with advance(); every wait of the
// thread that ends on the way ends in turn, and advance() returns once the
// thread waits again. settle() waits until the thread has dealt with a
// wake-up (the end of a crossfade) and waits again.
//
// RecordingAnnouncer: a speech manager stand-in that keeps what it was asked
// to say.
//
// Threads: wait_for on the switching thread; wake from any thread; the
// rest on the test's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/mixer/speech_announcer.h"
#include "audio/mixer/switch_clock.h"

namespace tarvio::test {

class ManualSwitchClock : public SwitchClock {
  public:
    double now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }

    void wait_for(double seconds) override {
        if (!(seconds > 0.0))
            return;
        std::unique_lock<std::mutex> lock(mutex_);
        if (woken_) {
            woken_ = false;
            return;
        }
        target_ = now_ + seconds;
        waiting_ = true;
        ++entries_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return now_ >= target_ || woken_; });
        woken_ = false;
        waiting_ = false;
        changed_.notify_all();
    }

    void wake() noexcept override {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }

    /// Waits until the switching thread waits with no wake-up pending.
    void settle() {
        std::unique_lock<std::mutex> lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return waiting_ && !woken_;
        })) << "the switching thread does not wait";
    }

    /// Moves the time on by `seconds`, letting the thread run through every
    /// wait that ends on the way.
    void advance(double seconds) {
        double end;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            end = now_ + seconds;
        }
        for (;;) {
            settle();
            std::unique_lock<std::mutex> lock(mutex_);
            if (target_ > end) {
                now_ = end;
                return;
            }
            now_ = target_;
            const std::uint64_t entries = entries_;
            changed_.notify_all();
            ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(20), [&] {
                return entries_ != entries && waiting_;
            })) << "the switching thread does not wait again";
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    double now_ = 1000.0;
    double target_ = 0.0;
    bool waiting_ = false;
    bool woken_ = false;
    std::uint64_t entries_ = 0;
};

class RecordingAnnouncer : public SpeechAnnouncer {
  public:
    void speak(std::string text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(std::move(text));
    }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

}  // namespace tarvio::test
