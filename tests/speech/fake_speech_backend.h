// FakeSpeechBackend: a scripted Prism back-end for tests. Its script says
// which features it offers, how it answers is-speaking and which calls
// fail; every call is written into the script's journal ("speak:text:1",
// "set_rate:0.50", "stop", "free@2000ms", "freed", ...), which tests read and wait on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "prism/prism_backend_list.h"
#include "prism/speech_backend.h"
#include "speech/tts_clock.h"

namespace tarvio::test {

// What a fake back-end does; shared by every object created from it.
struct FakeScript {
    enum class Speaking {
        Never,         // answers "not speaking" from the start
        Always,        // answers "speaking" for ever
        UntilStopped,  // speaking from speak() until stop()
    };

    std::uint64_t features = PRISM_FEATURE_SPEAK | PRISM_FEATURE_IS_SPEAKING | PRISM_FEATURE_STOP |
                             PRISM_FEATURE_SET_RATE | PRISM_FEATURE_SET_VOLUME |
                             PRISM_FEATURE_COUNT_VOICES | PRISM_FEATURE_GET_VOICE_NAME |
                             PRISM_FEATURE_SET_VOICE;
    Speaking speaking = Speaking::Never;
    std::vector<std::string> voices{"Alpha", "Beta"};
    PrismError initialize_result = PRISM_OK;
    PrismError set_rate_result = PRISM_OK;
    std::shared_ptr<TtsClock> clock;  // stamps "free@<ms>" when set

    /// Appends to the journal and wakes waiters.
    void record(const std::string& entry);
    std::vector<std::string> journal() const;
    /// Waits (real time, at most `limit`) until the journal has the entry.
    bool wait_for(const std::string& entry,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    std::size_t count(const std::string& prefix) const;

  private:
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::string> _journal;
};

class FakeSpeechBackend : public prism::SpeechBackend {
  public:
    explicit FakeSpeechBackend(std::shared_ptr<FakeScript> script);
    ~FakeSpeechBackend() override;

    PrismError initialize() override;
    std::uint64_t features() const override { return _script->features; }
    PrismError speak(const std::string& text, bool interrupt) override;
    PrismError output(const std::string& text, bool interrupt) override;
    PrismError is_speaking(bool& speaking) override;
    PrismError stop() override;
    PrismError set_rate(float rate) override;
    PrismError set_volume(float volume) override;
    PrismError list_voices(std::vector<std::string>& names) override;
    PrismError set_voice(const std::string& name) override;

  private:
    std::shared_ptr<FakeScript> _script;
    bool _speaking = false;
};

/// A registry entry named `name` that creates fake back-ends following `script`.
PrismBackendList::Entry fake_entry(const std::string& name, std::shared_ptr<FakeScript> script);

}  // namespace tarvio::test
