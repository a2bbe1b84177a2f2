// FakeTtsClock: a TtsClock whose time moves only when a thread sleeps on
// it, by exactly the time asked for. Waits of seconds then take no time and
// their lengths can be compared exactly.
#pragma once

#include <atomic>
#include <thread>

#include "speech/tts_clock.h"

namespace tarvio::test {

class FakeTtsClock : public TtsClock {
  public:
    Duration now() override { return Duration(_now.load()); }

    bool sleep_for(Duration duration, std::stop_token stop) override {
        if (stop.stop_requested())
            return false;
        _now.fetch_add(duration.count());
        std::this_thread::yield();
        return !stop.stop_requested();
    }

  private:
    std::atomic<Duration::rep> _now{0};
};

}  // namespace tarvio::test
