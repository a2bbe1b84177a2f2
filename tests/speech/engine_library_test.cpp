// The speech engines' libraries, opened when a back-end first initialises:
// a library that is missing, or one that lacks a function the back-end
// calls, makes the back-end unavailable with one warning naming the library
// and the loader's reason, and speech goes on with the next back-end. libm
// stands in for a library without the engine's functions.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_speech_backend.h"
#include "fake_tts_clock.h"
#include "platform/lazy_library.h"
#include "prism/espeak_backend.h"
#include "prism/espeak_library.h"
#include "prism/prism.h"
#include "prism/speech_dispatcher_backend.h"
#include "prism/speechd_library.h"
#include "speech/tts_manager.h"
#include "support/log_capture.h"
#include "utils/logger.h"

namespace tarvio::test {
namespace {

using platform::LazyLibrary;
using prism::EspeakBackend;
using prism::EspeakLibrary;
using prism::SpeechDispatcherBackend;
using prism::SpeechdLibrary;

// A file name not expected on any system, so opening it fails with the loader's "cannot open
// shared object" reason.
constexpr const char* MISSING_LIBRARY = "libtarvio-no-such-engine.so.1";
// libm loads, but it lacks the engine's functions, so the first lookup fails with "undefined
// symbol".
constexpr const char* NOT_THE_ENGINE = "libm.so.6";

// The lines the speech layer hands to its log function while it lives.
class PrismLines {
  public:
    // Registers this object as the context handed back to _receive; the destructor unregisters it,
    // so the speech layer is never left calling into a destroyed object.
    PrismLines() { prism_set_log_function(&PrismLines::_receive, this); }
    ~PrismLines() { prism_set_log_function(nullptr, nullptr); }

    std::vector<std::string> lines() const {
        // Takes the same lock as _receive, so reading the list cannot race a line being added; the
        // copy is returned.
        std::lock_guard lock(_mutex);
        return _lines;
    }

  private:
    // Static because the speech layer's log hook takes a plain function pointer; the object
    // arrives through self.
    static void _receive(const char* message, void* self) {
        auto* lines = static_cast<PrismLines*>(self);
        std::lock_guard lock(lines->_mutex);
        lines->_lines.emplace_back(message);
    }
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

// Checks each part separately, so a failure names the missing part and shows the full text.
void expect_contains_all(const std::string& text, const std::vector<std::string>& parts) {
    for (const auto& part : parts)
        EXPECT_NE(text.find(part), std::string::npos) << "'" << part << "' not in: " << text;
}

// Covers both engines with both kinds of failure, checking the init result and the logged line in
// each case.
TEST(EngineLibrary, ABackendWhoseLibraryCannotBeHadIsUnavailableAndSaysWhy) {
    // Each case's two back-ends share one library object, which is what the second attempt below
    // relies on.
    LazyLibrary<SpeechdLibrary> speechd_missing(MISSING_LIBRARY);
    LazyLibrary<SpeechdLibrary> speechd_wrong(NOT_THE_ENGINE);
    LazyLibrary<EspeakLibrary> espeak_missing(MISSING_LIBRARY);
    LazyLibrary<EspeakLibrary> espeak_wrong(NOT_THE_ENGINE);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<prism::SpeechBackend>()> create;
        std::vector<std::string> line_parts;
    };
    const Case cases[] = {
        {"Speech Dispatcher, library missing",
         [&] { return std::make_unique<SpeechDispatcherBackend>("tarvio", speechd_missing); },
         {"Speech Dispatcher is not available: ", MISSING_LIBRARY, "cannot open shared object"}},
        {"Speech Dispatcher, function missing",
         [&] { return std::make_unique<SpeechDispatcherBackend>("tarvio", speechd_wrong); },
         {"Speech Dispatcher is not available: ", NOT_THE_ENGINE, "spd_open2", "undefined symbol"}},
        {"eSpeak NG, library missing",
         [&] { return std::make_unique<EspeakBackend>(espeak_missing); },
         {"eSpeak NG is not available: ", MISSING_LIBRARY, "cannot open shared object"}},
        {"eSpeak NG, function missing",
         [&] { return std::make_unique<EspeakBackend>(espeak_wrong); },
         {"eSpeak NG is not available: ", NOT_THE_ENGINE, "espeak_Initialize", "undefined symbol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrismLines log;
        // The second back-end uses the same library object and gets the same failure, logging the
        // same line again, which gives exactly two identical lines.
        for (int attempt = 0; attempt < 2; ++attempt) {  // a second back-end: the same answer
            auto backend = c.create();
            EXPECT_EQ(backend->initialize(), PRISM_ERROR_BACKEND_UNAVAILABLE);
        }
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        expect_contains_all(lines[0], c.line_parts);
        // The second line repeats the first word for word, reason included.
        EXPECT_EQ(lines[1], lines[0]);
    }
}

// The first two entries fail for two different reasons, and speech still reaches the third.
TEST(EngineLibrary, SpeechGoesOnWithTheNextBackendAndTheProgramLogsWhy) {
    configure_logging("INFO", true, false);
    LazyLibrary<SpeechdLibrary> speechd_missing(MISSING_LIBRARY);
    LazyLibrary<EspeakLibrary> espeak_wrong(NOT_THE_ENGINE);
    auto script = std::make_shared<FakeScript>();
    // Order matters: Speech Dispatcher and eSpeak NG are tried first and fail, so speech falls
    // through to the fake named Next.
    PrismBackendList list{{
        {SpeechDispatcherBackend::NAME,
         [&] { return std::make_unique<SpeechDispatcherBackend>("tarvio", speechd_missing); }},
        {EspeakBackend::NAME, [&] { return std::make_unique<EspeakBackend>(espeak_wrong); }},
        fake_entry("Next", script),
    }};
    LogCapture log("prism");
    {
        TTSManager::Options options;
        // Speech runs in this process, so the fake back-end's calls reach the shared script
        // directly.
        options.use_worker_process = false;
        options.prism_available = true;
        options.prism_backends = &list;
        // The fake clock makes waits inside the manager take no real time.
        options.clock = std::make_shared<FakeTtsClock>();
        TTSManager manager(options);
        manager.tts_enabled = true;
        manager.speak("Deck 1");
        // The trailing 1 is the interrupt flag that the fake records.
        EXPECT_TRUE(script->wait_for("speak:Deck 1:1"));
        // Shuts down inside the scope, before the manager is destroyed; the warnings are read
        // after that.
        manager.shutdown();
    }
    // Each unavailable back-end gives exactly one warning, so there are two, in registry order.
    const auto warnings = log.texts("WARNING");
    ASSERT_EQ(warnings.size(), 2u) << testing::PrintToString(warnings);
    expect_contains_all(warnings[0], {"Speech Dispatcher is not available: ", MISSING_LIBRARY});
    expect_contains_all(warnings[1], {"eSpeak NG is not available: ", NOT_THE_ENGINE});
    // Clears the log hook registered during the test, so later tests start without it.
    prism_set_log_function(nullptr, nullptr);
}

}  // namespace
}  // namespace tarvio::test
