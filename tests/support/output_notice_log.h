// OutputNoticeLog: the output-device notices an engine reported, as texts
// "kind device" with " [main]" when the main device plays again (and, for
// own_rate, "<program rate> Hz on <device rate> Hz"), for tests
// to compare with what they expect.
//
// Threads: the handler may be called from any thread; texts() from the test.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/output_notice.h"

namespace tarvio::test {

class OutputNoticeLog {
  public:
    std::function<void(const OutputNotice&)> handler() {
        return [this](const OutputNotice& notice) {
            static const char* kinds[] = {"lost", "now_on", "return_failed", "own_rate",
                                          "unavailable"};
            std::string text = std::string(kinds[static_cast<int>(notice.kind)]) + " " +
                               notice.device + (notice.on_main ? " [main]" : "");
            if (notice.kind == OutputNotice::Kind::own_rate)
                text += " " + std::to_string(notice.program_rate) + " Hz on " +
                        std::to_string(notice.device_rate) + " Hz";
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.push_back(std::move(text));
        };
    }
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

}  // namespace tarvio::test
