// The Prism C interface: registry, best back-end, the checks every call
// makes before it reaches a back-end, and the back-ends of this system.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_speech_backend.h"
#include "prism/espeak_backend.h"
#include "prism/prism.h"

namespace tarvio::test {
namespace {

// These deleters release contexts and back-ends through the C interface whenever a pointer goes
// out of scope, including early exits from ASSERT.
struct ContextDeleter {
    void operator()(PrismContext* context) const { prism_shutdown(context); }
};
struct BackendDeleter {
    void operator()(PrismBackend* backend) const { prism_backend_free(backend); }
};
using ContextPtr = std::unique_ptr<PrismContext, ContextDeleter>;
using BackendPtr = std::unique_ptr<PrismBackend, BackendDeleter>;

// Starts from the default config and only sets the back-end list; a null list gives the system
// registry, as SystemRegistryOffersSpeechDispatcherThenEspeak shows.
ContextPtr make_context(const PrismBackendList* backends) {
    PrismConfig config = prism_config_init();
    config.backends = backends;
    return ContextPtr(prism_init(&config));
}

TEST(Prism, RegistryListsBackendsInOrderAndFindsThemByName) {
    auto script = std::make_shared<FakeScript>();
    PrismBackendList list{{fake_entry("One", script), fake_entry("Two", script)}};
    auto context = make_context(&list);
    ASSERT_TRUE(context);

    ASSERT_EQ(prism_registry_count(context.get()), 2u);
    EXPECT_STREQ(prism_registry_name(context.get(), prism_registry_id_at(context.get(), 0)), "One");
    EXPECT_STREQ(prism_registry_name(context.get(), prism_registry_id_at(context.get(), 1)), "Two");
    EXPECT_EQ(prism_registry_id(context.get(), "Two"), prism_registry_id_at(context.get(), 1));
    // Name lookup is case-sensitive: "two" does not find "Two".
    EXPECT_EQ(prism_registry_id(context.get(), "two"), PRISM_BACKEND_ID_INVALID);
    // Index 2 is past the end of a two-entry registry.
    EXPECT_EQ(prism_registry_id_at(context.get(), 2), PRISM_BACKEND_ID_INVALID);
    EXPECT_EQ(prism_registry_name(context.get(), PRISM_BACKEND_ID_INVALID), nullptr);
    // 99 is not a valid back-end id, so nothing is created.
    EXPECT_EQ(prism_registry_create(context.get(), 99), nullptr);

    PrismConfig wrong = prism_config_init();
    // A config carrying an unknown version is refused, as is a null config below.
    wrong.version = 99;
    EXPECT_EQ(prism_init(&wrong), nullptr);
    EXPECT_EQ(prism_init(nullptr), nullptr);
}

// Broken fails to initialise and Mute has no speech feature; Output offers only output, yet it is
// chosen, so output counts as being able to speak.
TEST(Prism, BestBackendIsTheFirstThatInitialisesAndCanSpeak) {
    auto broken = std::make_shared<FakeScript>();
    broken->initialize_result = PRISM_ERROR_BACKEND_UNAVAILABLE;
    auto mute = std::make_shared<FakeScript>();
    mute->features = PRISM_FEATURE_COUNT_VOICES;
    auto output_only = std::make_shared<FakeScript>();
    output_only->features = PRISM_FEATURE_OUTPUT;
    PrismBackendList list{{fake_entry("Broken", broken), fake_entry("Mute", mute),
                           fake_entry("Output", output_only)}};
    auto context = make_context(&list);

    BackendPtr best(prism_registry_create_best(context.get()));
    ASSERT_TRUE(best);
    EXPECT_STREQ(prism_backend_name(best.get()), "Output");
    // The chosen back-end comes back already initialised.
    EXPECT_EQ(prism_backend_initialize(best.get()), PRISM_ERROR_ALREADY_INITIALIZED);
    // This comment and the existing trailing comment on this line need not match; "freed" counts
    // one destruction per passed-over back-end.
    EXPECT_EQ(broken->count("freed"), 1u);  // the ones passed over are freed again
    EXPECT_EQ(mute->count("freed"), 1u);

    PrismBackendList none{{fake_entry("Broken", broken), fake_entry("Mute", mute)}};
    auto without = make_context(&none);
    // With no back-end that qualifies, the result is null.
    EXPECT_EQ(prism_registry_create_best(without.get()), nullptr);
}

TEST(Prism, CallsAreCheckedBeforeTheyReachTheBackend) {
    auto script = std::make_shared<FakeScript>();
    script->features = PRISM_FEATURE_SPEAK | PRISM_FEATURE_SET_RATE | PRISM_FEATURE_COUNT_VOICES |
                       PRISM_FEATURE_GET_VOICE_NAME | PRISM_FEATURE_SET_VOICE;
    PrismBackendList list{{fake_entry("Fake", script)}};
    auto context = make_context(&list);
    BackendPtr backend(
        prism_registry_create(context.get(), prism_registry_id(context.get(), "Fake")));
    ASSERT_TRUE(backend);

    // Features read as 0 until the back-end is initialised, and calls are refused until then.
    EXPECT_EQ(prism_backend_get_features(backend.get()), 0u);
    EXPECT_EQ(prism_backend_speak(backend.get(), "x", true), PRISM_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(prism_backend_initialize(backend.get()), PRISM_OK);
    EXPECT_EQ(prism_backend_get_features(backend.get()), script->features);

    struct Case {
        const char* what;
        PrismError got;
        PrismError expected;
    };
    // The output arguments are declared before the table because every call runs while the array
    // is being built.
    bool speaking = false;
    size_t count = 0;
    const char* name = nullptr;
    // Brace initialisation runs the calls in the listed order, which is why the journal order
    // below matches the table.
    const Case cases[] = {
        {"stop without the feature", prism_backend_stop(backend.get()), PRISM_ERROR_NOT_SUPPORTED},
        {"is_speaking without the feature", prism_backend_is_speaking(backend.get(), &speaking),
         PRISM_ERROR_NOT_SUPPORTED},
        {"volume without the feature", prism_backend_set_volume(backend.get(), 0.5f),
         PRISM_ERROR_NOT_SUPPORTED},
        {"output without the feature", prism_backend_output(backend.get(), "x", true),
         PRISM_ERROR_NOT_SUPPORTED},
        {"null text", prism_backend_speak(backend.get(), nullptr, true),
         PRISM_ERROR_INVALID_ARGUMENT},
        {"rate not a number", prism_backend_set_rate(backend.get(), std::nanf("")),
         PRISM_ERROR_INVALID_ARGUMENT},
        {"rate above range", prism_backend_set_rate(backend.get(), 1.5f), PRISM_OK},
        {"rate below range", prism_backend_set_rate(backend.get(), -0.5f), PRISM_OK},
        {"voice count", prism_backend_count_voices(backend.get(), &count), PRISM_OK},
        {"voice name", prism_backend_get_voice_name(backend.get(), 1, &name), PRISM_OK},
        {"voice past the end", prism_backend_get_voice_name(backend.get(), 2, &name),
         PRISM_ERROR_INVALID_ARGUMENT},
        {"select voice", prism_backend_set_voice(backend.get(), 0), PRISM_OK},
        {"select voice past the end", prism_backend_set_voice(backend.get(), 5),
         PRISM_ERROR_INVALID_ARGUMENT},
        {"speak", prism_backend_speak(backend.get(), "Grüße", false), PRISM_OK},
        {"null backend", prism_backend_speak(nullptr, "x", true), PRISM_ERROR_INVALID_ARGUMENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The script's default voices are Alpha and Beta: index 1 is Beta, and index 2 is past the
    // end.
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(name, "Beta");
    // Only calls that passed the checks reach the fake. The out-of-range rates arrive clamped to
    // 1.00 and 0.00, and voice index 0 arrives as the name "Alpha".
    EXPECT_EQ(script->journal(),
              (std::vector<std::string>{"create", "initialize", "set_rate:1.00", "set_rate:0.00",
                                        "set_voice:Alpha", "speak:Grüße:0"}));

    // Walks every code from PRISM_OK to PRISM_ERROR_INTERNAL and requires a specific message for
    // each.
    for (int code = PRISM_OK; code <= PRISM_ERROR_INTERNAL; ++code) {
        EXPECT_STRNE(prism_error_string(static_cast<PrismError>(code)), "Unknown error") << code;
    }
}

TEST(Prism, SystemRegistryOffersSpeechDispatcherThenEspeak) {
    // A null back-end list gives the system registry: two entries in this order.
    auto context = make_context(nullptr);
    ASSERT_EQ(prism_registry_count(context.get()), 2u);
    EXPECT_STREQ(prism_registry_name(context.get(), prism_registry_id_at(context.get(), 0)),
                 "Speech Dispatcher");
    EXPECT_STREQ(prism_registry_name(context.get(), prism_registry_id_at(context.get(), 1)),
                 "eSpeak NG");
}

// eSpeak NG loads and lists its voices with or without a sound device; it
// offers speech only where it has an audio output to play to.
TEST(Prism, EspeakListsAndSelectsVoicesAndSpeaksOnlyWithAudioOutput) {
    auto context = make_context(nullptr);
    BackendPtr backend(
        prism_registry_create(context.get(), prism_registry_id(context.get(), "eSpeak NG")));
    ASSERT_TRUE(backend);
    ASSERT_EQ(prism_backend_initialize(backend.get()), PRISM_OK);

    size_t count = 0;
    ASSERT_EQ(prism_backend_count_voices(backend.get(), &count), PRISM_OK);
    // More than ten voices shows a real voice list was loaded.
    EXPECT_GT(count, 10u);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        ASSERT_EQ(prism_backend_get_voice_name(backend.get(), i, &name), PRISM_OK);
        names.emplace_back(name);
    }
    auto german = std::find(names.begin(), names.end(), "German");
    ASSERT_NE(german, names.end());
    // set_voice takes the index in listing order, so the position of "German" in the names is
    // passed.
    EXPECT_EQ(prism_backend_set_voice(backend.get(), german - names.begin()), PRISM_OK);
    EXPECT_EQ(prism_backend_set_rate(backend.get(), 0.5f), PRISM_OK);
    EXPECT_EQ(prism_backend_set_volume(backend.get(), 0.8f), PRISM_OK);

    // The speak feature follows whether audio output is present; without it, speak is refused as
    // not supported.
    const bool audio = prism::EspeakBackend::audio_output_present();
    const uint64_t features = prism_backend_get_features(backend.get());
    EXPECT_EQ((features & PRISM_FEATURE_SPEAK) != 0, audio);
    if (!audio) {
        EXPECT_EQ(prism_backend_speak(backend.get(), "Hallo", true), PRISM_ERROR_NOT_SUPPORTED);
    }
}

}  // namespace
}  // namespace tarvio::test
