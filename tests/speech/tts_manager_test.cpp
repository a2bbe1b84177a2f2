// TTSManager on the in-process road with scripted back-ends: how long an
// announcement holds its back-end, which settings reach it, how it sends,
// how the next announcement interrupts it, the lists, and the cases where
// nothing may start. Waits of seconds run on a fake clock.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_speech_backend.h"
#include "fake_tts_clock.h"
#include "log_watch.h"
#include "speech/tts_manager.h"
#include "utils/logger.h"

namespace tarvio::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One manager over one scripted back-end "Fake" (plus any extra entries).
struct SpeechSetup {
    // The clock is shared with the script so the back-end's journal entries such as free@2000ms
    // carry times from the manager's own clock. The manager is declared last, so it is destroyed
    // before the list that options.prism_backends points to.
    std::shared_ptr<TtsClock> clock;
    std::shared_ptr<FakeScript> script = std::make_shared<FakeScript>();
    PrismBackendList list;
    std::unique_ptr<TTSManager> manager;

    // A FakeTtsClock is the default; tests that need real overlap between announcements pass a
    // real TtsClock.
    explicit SpeechSetup(std::shared_ptr<TtsClock> use_clock = std::make_shared<FakeTtsClock>())
        : clock(std::move(use_clock)) {
        script->clock = clock;
        list.entries.push_back(fake_entry("Fake", script));
    }

    // Runs in-process over the scripted list instead of the real Prism registry.
    TTSManager& start() {
        TTSManager::Options options;
        options.use_worker_process = false;
        options.prism_available = true;
        options.prism_backends = &list;
        options.clock = clock;
        manager = std::make_unique<TTSManager>(options);
        manager->tts_enabled = true;
        return *manager;
    }

    // Speaks and waits until the announcement has let its back-end go.
    void announce(const std::string& text) {
        const auto freed = script->count("free@");
        manager->speak(text);
        for (int i = 0; i < 1000 && script->count("free@") == freed; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(script->count("free@"), freed) << "announcement did not end: " << text;
    }

    // Returns the full entries, prefix included, in journal order.
    std::vector<std::string> entries_starting(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : script->journal()) {
            if (entry.rfind(prefix, 0) == 0)
                found.push_back(entry);
        }
        return found;
    }
};

class TtsManagerTest : public testing::Test {
  protected:
    void SetUp() override { configure_logging("DEBUG", true, false); }
};

TEST_F(TtsManagerTest, HoldsTheBackendAsLongAsItsCapabilitiesSay) {
    constexpr auto all = PRISM_FEATURE_SPEAK | PRISM_FEATURE_IS_SPEAKING | PRISM_FEATURE_STOP;
    struct Case {
        const char* what;
        std::uint64_t features;
        FakeScript::Speaking speaking;
        std::string text;
        const char* freed_at;
        bool times_out;
    };
    // The first two cases have an is-speaking query: a back-end that never reports speaking is
    // held 2 s, and one that always does is held up to 60 s with a warning. Without the query, the
    // hold time follows the text length: 1 s for 5, 4 s for 50 and 10 s for 500 characters.
    const Case cases[] = {
        {"never reports speaking: 2 s grace", all, FakeScript::Speaking::Never, "Deck 1",
         "free@2000ms", false},
        {"always reports speaking: 60 s limit", all, FakeScript::Speaking::Always, "Deck 1",
         "free@60000ms", true},
        {"no is-speaking, 5 characters: 1 s", PRISM_FEATURE_SPEAK, FakeScript::Speaking::Never,
         std::string(5, 'a'), "free@1000ms", false},
        {"no is-speaking, 50 characters: 4 s", PRISM_FEATURE_SPEAK, FakeScript::Speaking::Never,
         std::string(50, 'a'), "free@4000ms", false},
        {"no is-speaking, 500 characters: 10 s", PRISM_FEATURE_SPEAK, FakeScript::Speaking::Never,
         std::string(500, 'a'), "free@10000ms", false},
        {"no is-speaking, 25 umlauts count as characters", PRISM_FEATURE_SPEAK,
         FakeScript::Speaking::Never,
         [] {
             std::string text;
             for (int i = 0; i < 25; ++i)
                 text += "ü";
             return text;
         }(),
         "free@2000ms", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpeechSetup setup;
        setup.script->features = c.features;
        setup.script->speaking = c.speaking;
        setup.start();
        LogWatch log;
        setup.announce(c.text);
        EXPECT_EQ(setup.entries_starting("free@"), std::vector<std::string>{c.freed_at});
        EXPECT_EQ(log.contains("WARNING - Timed out waiting for Prism backend 'Fake' to finish"),
                  c.times_out);
    }
}

TEST_F(TtsManagerTest, RateVolumeAndVoiceReachTheBackendOnlyWhenSet) {
    struct Case {
        int rate;
        int volume;
        std::string voice;
        std::vector<std::string> expected;
        const char* warning;
    };
    // Rate 0, volume -1 and an empty voice send nothing. Rate 150 clamps to 1.00 and -5 to 0.00,
    // and volume 0 is sent as 0.00. Voice names match case-sensitively, so "beta" is not found.
    const Case cases[] = {
        {0, -1, "", {}, nullptr},
        {50, -1, "", {"set_rate:0.50"}, nullptr},
        {150, 0, "", {"set_rate:1.00", "set_volume:0.00"}, nullptr},
        {-5, 80, "", {"set_rate:0.00", "set_volume:0.80"}, nullptr},
        {0, -1, "Beta", {"set_voice:Beta"}, nullptr},
        {0, -1, "beta", {}, "WARNING - TTS voice not found: 'beta'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " volume " + std::to_string(c.volume) +
                     " voice " + c.voice);
        SpeechSetup setup;
        setup.start().configure("", c.voice, c.rate, c.volume);
        LogWatch log;
        setup.announce("Hallo");
        EXPECT_EQ(setup.entries_starting("set_"), c.expected);
        EXPECT_EQ(setup.script->count("speak:Hallo:1"), 1u);
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        }
    }
}

// Without SET_VOICE the name is reported as not found and no set_voice call is made, yet the text
// is still spoken.
TEST_F(TtsManagerTest, VoiceIsLookedUpOnlyWhereTheBackendCanSelectVoices) {
    SpeechSetup setup;
    setup.script->features &= ~PRISM_FEATURE_SET_VOICE;
    setup.start().configure("", "Alpha");
    LogWatch log;
    setup.announce("Hallo");
    EXPECT_TRUE(log.contains("TTS voice not found: 'Alpha'"));
    EXPECT_TRUE(setup.entries_starting("set_voice").empty());
    EXPECT_EQ(setup.script->count("speak:Hallo:1"), 1u);
}

TEST_F(TtsManagerTest, SendsThroughOutputOrSpeakAsTheFeaturesAllow) {
    struct Case {
        std::uint64_t features;
        const char* expected;  // nullptr: nothing sent, warning
    };
    // Output is chosen over speak when braille is also offered or speak is missing. A back-end
    // with neither gets nothing and a warning.
    const Case cases[] = {
        {PRISM_FEATURE_SPEAK | PRISM_FEATURE_OUTPUT | PRISM_FEATURE_BRAILLE, "output:Hallo:1"},
        {PRISM_FEATURE_SPEAK | PRISM_FEATURE_OUTPUT, "speak:Hallo:1"},
        {PRISM_FEATURE_SPEAK, "speak:Hallo:1"},
        {PRISM_FEATURE_OUTPUT, "output:Hallo:1"},
        {PRISM_FEATURE_BRAILLE | PRISM_FEATURE_COUNT_VOICES, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.features);
        SpeechSetup setup;
        setup.script->features = c.features;
        setup.start().configure("Fake");
        LogWatch log;
        setup.announce("Hallo");
        const auto sent =
            setup.entries_starting("output:").size() + setup.entries_starting("speak:").size();
        if (c.expected) {
            EXPECT_EQ(setup.script->count(c.expected), 1u);
            EXPECT_EQ(sent, 1u);
        } else {
            EXPECT_EQ(sent, 0u);
            EXPECT_TRUE(log.contains("WARNING - Prism backend 'Fake' cannot speak or output text"));
        }
    }
}

// Real clock: the first announcement must still be running when the second comes.
TEST_F(TtsManagerTest, NextAnnouncementStopsTheRunningOneAndInterrupts) {
    // UntilStopped keeps "one" playing until the manager stops it, which is why this test needs
    // the real clock.
    SpeechSetup setup(std::make_shared<TtsClock>());
    setup.script->speaking = FakeScript::Speaking::UntilStopped;
    TTSManager& manager = setup.start();
    manager.configure("", "", 50);

    manager.speak("one");
    ASSERT_TRUE(setup.script->wait_for("speak:one:1"));
    manager.configure("", "", 80);  // for the next announcement only
    manager.speak("two");
    ASSERT_TRUE(setup.script->wait_for("speak:two:1"));
    manager.shutdown();

    const auto journal = setup.script->journal();
    // Gives the index of an entry's first occurrence; an absent entry gives the journal size.
    auto at = [&](const std::string& entry) {
        return std::find(journal.begin(), journal.end(), entry) - journal.begin();
    };
    // The expected order is speak one, stop, then the new rate, then speak two. Each announcement
    // creates and frees its own back-end, and settings() keeps the last configure.
    EXPECT_LT(at("speak:one:1"), at("stop"));
    EXPECT_LT(at("stop"), at("speak:two:1"));
    EXPECT_EQ(setup.entries_starting("set_rate"),
              (std::vector<std::string>{"set_rate:0.50", "set_rate:0.80"}));
    EXPECT_LT(at("set_rate:0.80"), at("speak:two:1"));
    EXPECT_GT(at("set_rate:0.80"), at("speak:one:1"));
    EXPECT_EQ(setup.script->count("create"), 2u);
    EXPECT_EQ(setup.script->count("freed"), 2u);
    EXPECT_EQ(manager.settings(), (TtsSettings{"", "", 80, -1}));
}

// Real clock: shutdown must end a wait that would otherwise last 60 s.
TEST_F(TtsManagerTest, ShutdownEndsTheRunningAnnouncementAndRefusesNewOnes) {
    SpeechSetup setup(std::make_shared<TtsClock>());
    setup.script->speaking = FakeScript::Speaking::Always;
    TTSManager& manager = setup.start();
    manager.speak("endless");
    ASSERT_TRUE(setup.script->wait_for("speak:endless:1"));
    manager.shutdown();
    // Shutdown stops and frees the endless announcement. A later speak is refused: the request
    // count stays 1 and no second back-end is created.
    EXPECT_EQ(setup.script->count("stop"), 1u);
    EXPECT_EQ(setup.script->count("free@"), 1u);

    manager.speak("after");
    manager.shutdown();
    EXPECT_EQ(manager.announcements_requested(), 1u);
    EXPECT_EQ(setup.script->count("create"), 1u);
}

TEST_F(TtsManagerTest, NothingStartsWhenSpeechIsOffTheTextEmptyOrPrismMissing) {
    struct Case {
        const char* what;
        bool enabled;
        bool available;
        std::string text;
    };
    const Case cases[] = {
        {"speech off", false, true, "Deck 1"},
        {"empty text", true, true, ""},
        {"Prism not available", true, false, "Deck 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpeechSetup setup;
        // The manager is built here rather than through start() so prism_available can be false.
        TTSManager::Options options;
        options.use_worker_process = false;
        options.prism_available = c.available;
        options.prism_backends = &setup.list;
        options.clock = setup.clock;
        TTSManager manager(options);
        manager.tts_enabled = c.enabled;
        manager.speak(c.text);
        EXPECT_EQ(manager.announcements_requested(), 0u);
        manager.shutdown();
        EXPECT_EQ(setup.script->count("create"), 0u);
    }
}

TEST_F(TtsManagerTest, FailuresEndTheAnnouncementWithOneErrorLine) {
    {
        SpeechSetup setup;
        // An unknown engine name fails before any back-end is created, and the failure is logged
        // as one error line.
        setup.start().configure("Nope");
        LogWatch log;
        setup.manager->speak("Hallo");
        EXPECT_TRUE(log.wait_for(
            "ERROR - TTS speak error: Unknown Prism backend 'Nope': Invalid argument (code 1)"));
        setup.manager->shutdown();
        EXPECT_EQ(setup.script->count("create"), 0u);
    }
    {
        SpeechSetup setup;
        // A failing set_rate ends the announcement before speaking. The back-end is still freed,
        // which is the event announce waits for.
        setup.script->set_rate_result = PRISM_ERROR_SPEECH_FAILED;
        setup.start().configure("", "", 50);
        LogWatch log;
        setup.announce("Hallo");
        EXPECT_TRUE(log.contains(
            "ERROR - TTS speak error: prism_backend_set_rate: Speech request failed (code 7)"));
        EXPECT_EQ(setup.entries_starting("speak:").size(), 0u);
    }
}

TEST_F(TtsManagerTest, EngineListOffersTheBestBackendAndEveryBackendThatCanAnnounce) {
    SpeechSetup setup;
    // Mute has no speak or output feature, and Broken fails to initialize. Both are left out of
    // the list with a debug line.
    auto mute = std::make_shared<FakeScript>();
    mute->features = PRISM_FEATURE_COUNT_VOICES | PRISM_FEATURE_GET_VOICE_NAME;
    auto broken = std::make_shared<FakeScript>();
    broken->initialize_result = PRISM_ERROR_BACKEND_UNAVAILABLE;
    setup.list.entries.push_back(fake_entry("Mute", mute));
    setup.list.entries.push_back(fake_entry("Broken", broken));
    TTSManager& manager = setup.start();

    LogWatch log;
    EXPECT_EQ(manager.get_available_engines(),
              (Pairs{{"Prism best backend", ""}, {"Fake", "Fake"}}));
    EXPECT_TRUE(log.contains("DEBUG - Skipping unavailable Prism backend 'Mute'\n"));
    EXPECT_TRUE(
        log.contains("DEBUG - Skipping unavailable Prism backend 'Broken': "
                     "prism_backend_initialize(Broken): Backend is not available (code 5)"));
    // Listing creates a back-end for each entry, and every one of them must be freed again.
    for (const auto& script : {setup.script, mute, broken}) {
        EXPECT_EQ(script->count("create"), script->count("freed")) << "every test backend freed";
    }

    EXPECT_EQ(manager.get_available_voices(""), (Pairs{{"Alpha", "0"}, {"Beta", "1"}}));
    EXPECT_EQ(manager.get_available_voices("Fake"), (Pairs{{"Alpha", "0"}, {"Beta", "1"}}));
    EXPECT_EQ(manager.get_available_voices("Mute"), Pairs{});
    EXPECT_EQ(manager.get_available_voices("Broken"), Pairs{});
    EXPECT_EQ(manager.get_available_voices("Nope"), Pairs{});

    // Clearing GET_VOICE_NAME after start empties the voice list, so the features are read anew on
    // each call.
    setup.script->features &= ~PRISM_FEATURE_GET_VOICE_NAME;
    EXPECT_EQ(manager.get_available_voices("Fake"), Pairs{});
}

TEST_F(TtsManagerTest, EngineListIsEmptyWhenNoBackendCanAnnounce) {
    SpeechSetup setup;
    setup.script->initialize_result = PRISM_ERROR_BACKEND_UNAVAILABLE;
    LogWatch log;
    // When the best back-end cannot start, even the best-backend entry is left out.
    EXPECT_EQ(setup.start().get_available_engines(), Pairs{});
    EXPECT_TRUE(
        log.contains("DEBUG - Prism best backend is not available: No Prism backend can "
                     "speak: Backend is not available (code 5)"));
}

TEST_F(TtsManagerTest, WorkerRoadOffersOnlyTheBestBackendAndNoVoices) {
    for (bool available : {true, false}) {
        TTSManager::Options options;
        options.use_worker_process = true;
        options.prism_available = available;
        // The path never has to exist: listing on the worker road starts no worker. It offers only
        // the best-backend entry, and only while Prism is available.
        options.worker_path = "/nonexistent/prism_tts_worker";
        TTSManager manager(options);
        const Pairs expected = available ? Pairs{{"Prism best backend", ""}} : Pairs{};
        EXPECT_EQ(manager.get_available_engines(), expected);
        EXPECT_EQ(manager.get_available_voices(""), Pairs{});
    }
}

}  // namespace
}  // namespace tarvio::test
