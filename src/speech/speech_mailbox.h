// SpeechMailbox: the latest-value mailbox between TTSManager::speak and the
// manager's speech thread. Posting never starts anything and never waits
// for more than two slot swaps under a short lock, so the render thread and
// the automatic-switching thread may post. The newest request replaces one
// that has not been taken yet; the replaced one is freed on the speech
// thread at its next take, not on the poster's thread.
//
// Threads: post() from any thread; take() from the speech thread only.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "speech/tts_settings.h"

namespace tarvio {

class SpeechMailbox {
  public:
    struct Request {
        std::string text;
        std::shared_ptr<const TtsSettings> settings;
    };

    /// Any thread. Replaces a request not yet taken.
    void post(Request request);
    /// Speech thread. Waits for a request; empty when stop is requested first.
    std::optional<Request> take(std::stop_token stop);

  private:
    std::mutex _mutex;
    std::condition_variable_any _posted;
    bool _has_latest = false;
    Request _latest;
    Request _replaced;  // waits here to be freed by take()
};

}  // namespace tarvio
