// FakeSource: a live source for deck and mixer tests. Starts or refuses to
// as told, hands out a constant block when it has one, and lets the test
// raise an error as the source's own thread would.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "audio/sources/source_factories.h"

namespace tarvio::test {

class FakeSource : public SourceHandler {
  public:
    explicit FakeSource(bool starts = true) : starts_(starts) {}

    bool start() override {
        running_ = starts_;
        return starts_;
    }
    void stop() override {
        running_ = false;
        ++stops;
    }
    bool is_running() const override { return running_; }
    bool get_audio_data(float* out, std::size_t frames) noexcept override {
        if (!has_audio.load())
            return false;
        std::fill(out, out + frames * 2, value.load());
        return true;
    }
    void fail(const std::string& message) {
        if (on_error)
            on_error(message);
    }

    std::atomic<bool> has_audio{true};
    std::atomic<float> value{0.5f};
    std::atomic<int> stops{0};

  private:
    bool starts_;
    std::atomic<bool> running_{false};
};

/// Factories that hand out FakeSources and remember the last one made.
struct FakeSources {
    bool starts = true;
    std::shared_ptr<FakeSource*> last = std::make_shared<FakeSource*>(nullptr);
    std::string last_url;
    int last_device = -1;

    SourceFactories factories() {
        SourceFactories f;
        f.network_stream = [this](const std::string& url, int) {
            last_url = url;
            auto source = std::make_unique<FakeSource>(starts);
            *last = source.get();
            return source;
        };
        f.soundcard_input = [this](int device, const std::string&, int, int) {
            last_device = device;
            auto source = std::make_unique<FakeSource>(starts);
            *last = source.get();
            return source;
        };
        return f;
    }
};

}  // namespace tarvio::test
