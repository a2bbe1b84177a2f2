// Speech against a private speech-dispatcher that writes down what it is
// asked to say: the Speech Dispatcher back-end, the speech worker program,
// and the manager on both roads.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_watch.h"
#include "prism/espeak_backend.h"
#include "prism/prism.h"
#include "speech/tts_manager.h"
#include "speech/tts_worker_request.h"
#include "speech_dispatcher_server.h"
#include "support/temp_dir.h"
#include "utils/child_process.h"
#include "utils/logger.h"

namespace tarvio::test {
namespace {

using Strings = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Falls back to the current directory when TARVIO_BIN_DIR is unset.
std::filesystem::path worker_path() {
    const char* bin = std::getenv("TARVIO_BIN_DIR");
    return std::filesystem::path(bin ? bin : ".") / TTSManager::WORKER_NAME;
}

// One server serves the whole suite. SPEECHD_ADDRESS is set process-wide, so Prism back-ends in
// this process and worker children, which inherit the environment, all reach the same recorder.
class SpeechIntegration : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new SpeechDispatcherServer;
        setenv("SPEECHD_ADDRESS", server->address().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // Every test stops here if the server did not start, showing why. Clearing the logs and
        // resetting the delay keeps the records of earlier tests out of the assertions.
        ASSERT_EQ(server->error(), "");
        configure_logging("DEBUG", true, false);
        server->clear();
        server->set_speaking_time(0);
    }

    // worker_road chooses between a child worker process and in-process speech. Speech is switched
    // on, so a test only has to call speak.
    static std::unique_ptr<TTSManager> manager(bool worker_road,
                                               std::filesystem::path worker = worker_path()) {
        TTSManager::Options options;
        options.use_worker_process = worker_road;
        options.prism_available = true;
        options.worker_path = std::move(worker);
        auto result = std::make_unique<TTSManager>(options);
        result->tts_enabled = true;
        return result;
    }

    static SpeechDispatcherServer* server;
};

SpeechDispatcherServer* SpeechIntegration::server = nullptr;

// These deleters let unique_ptr release Prism handles through the library's own shutdown and free
// calls.
struct ContextDeleter {
    void operator()(PrismContext* context) const { prism_shutdown(context); }
};
struct BackendDeleter {
    void operator()(PrismBackend* backend) const { prism_backend_free(backend); }
};

// Polls is_speaking up to 1500 times, 10 ms apart, which is about 15 s. It returns false on a
// failed query or when the time runs out.
bool wait_quiet(PrismBackend* backend) {
    for (int i = 0; i < 1500; ++i) {
        bool speaking = true;
        if (prism_backend_is_speaking(backend, &speaking) != PRISM_OK)
            return false;
        if (!speaking)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(SpeechIntegration, SpeechDispatcherBackendSpeaksWithVoiceRateVolumeAndStops) {
    PrismConfig config = prism_config_init();
    std::unique_ptr<PrismContext, ContextDeleter> context(prism_init(&config));
    std::unique_ptr<PrismBackend, BackendDeleter> backend(prism_registry_create(
        context.get(), prism_registry_id(context.get(), "Speech Dispatcher")));
    ASSERT_TRUE(backend);
    ASSERT_EQ(prism_backend_initialize(backend.get()), PRISM_OK);
    const uint64_t expected = PRISM_FEATURE_SPEAK | PRISM_FEATURE_IS_SPEAKING | PRISM_FEATURE_STOP |
                              PRISM_FEATURE_SET_RATE | PRISM_FEATURE_SET_VOLUME |
                              PRISM_FEATURE_COUNT_VOICES | PRISM_FEATURE_GET_VOICE_NAME |
                              PRISM_FEATURE_SET_VOICE;
    // The feature set must match exactly, so a back-end advertising any extra or missing
    // capability fails here.
    EXPECT_EQ(prism_backend_get_features(backend.get()), expected);

    size_t count = 0;
    ASSERT_EQ(prism_backend_count_voices(backend.get(), &count), PRISM_OK);
    Strings voices;
    for (size_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        ASSERT_EQ(prism_backend_get_voice_name(backend.get(), i, &name), PRISM_OK);
        voices.emplace_back(name);
    }
    EXPECT_EQ(voices, (Strings{"recorder-voice", "zweite Stimme"}));

    // Index 1 selects "zweite Stimme", the second voice in the order checked above.
    ASSERT_EQ(prism_backend_set_voice(backend.get(), 1), PRISM_OK);
    ASSERT_EQ(prism_backend_set_rate(backend.get(), 0.75f), PRISM_OK);
    ASSERT_EQ(prism_backend_set_volume(backend.get(), 0.25f), PRISM_OK);
    // A delay of 0.3 s keeps the text playing long enough for the is_speaking check right after
    // speak to see true.
    server->set_speaking_time(0.3);
    ASSERT_EQ(prism_backend_speak(backend.get(), "Grüße aus Köln", true), PRISM_OK);
    bool speaking = false;
    ASSERT_EQ(prism_backend_is_speaking(backend.get(), &speaking), PRISM_OK);
    EXPECT_TRUE(speaking);
    ASSERT_TRUE(wait_quiet(backend.get()));
    EXPECT_EQ(server->finished(), Strings{"Grüße aus Köln"});
    // The server scale runs from -100 to 100: rate 0.75 maps to 0.75 × 200 − 100 = 50, and volume
    // 0.25 maps to −50.
    EXPECT_EQ(server->parameters(), Strings{"Grüße aus Köln|zweite Stimme|50.00|-50.00"});

    // A 30 s delay means "endlos" can only leave the log without an end line by being stopped. The
    // unchanged finished() list below proves it never ended.
    server->set_speaking_time(30);
    ASSERT_EQ(prism_backend_speak(backend.get(), "endlos", true), PRISM_OK);
    ASSERT_TRUE(server->wait_started("endlos"));
    ASSERT_EQ(prism_backend_stop(backend.get()), PRISM_OK);
    ASSERT_TRUE(wait_quiet(backend.get()));
    EXPECT_EQ(server->finished(), Strings{"Grüße aus Köln"});
}

TEST_F(SpeechIntegration, BestBackendIsSpeechDispatcherWhileItsServerAnswers) {
    PrismConfig config = prism_config_init();
    std::unique_ptr<PrismContext, ContextDeleter> context(prism_init(&config));
    {
        std::unique_ptr<PrismBackend, BackendDeleter> best(
            prism_registry_create_best(context.get()));
        ASSERT_TRUE(best);
        EXPECT_STREQ(prism_backend_name(best.get()), "Speech Dispatcher");
    }

    // No server at this address, and none may be started for it.
    TempDir nowhere;
    // Writes DisableAutoSpawn into the speech-dispatcher config under the process HOME, so the
    // library cannot start a server for the empty address. The best back-end must then come from
    // elsewhere.
    const std::string home = std::getenv("HOME");
    std::filesystem::create_directories(home + "/.config/speech-dispatcher");
    write_file(home + "/.config/speech-dispatcher/speechd.conf", "DisableAutoSpawn\n");
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + (nowhere / "none.sock").string()).c_str(), 1);
    std::unique_ptr<PrismBackend, BackendDeleter> fallback(
        prism_registry_create_best(context.get()));
    // The suite address is restored before any assertion can return early and leave later tests
    // pointed at nowhere.
    setenv("SPEECHD_ADDRESS", server->address().c_str(), 1);
    if (prism::EspeakBackend::audio_output_present()) {
        ASSERT_TRUE(fallback);
        EXPECT_STREQ(prism_backend_name(fallback.get()), "eSpeak NG");
    } else {
        EXPECT_FALSE(fallback);
    }
}

// Stderr is piped so stderr_text() can return what the worker printed.
ChildProcess::Options worker_streams() {
    ChildProcess::Options options;
    options.stderr_mode = ChildProcess::Stream::Pipe;
    return options;
}

// Runs the worker program; its exit code.
std::optional<int> run_worker(const Strings& args, std::string* errors = nullptr) {
    // Returns nullopt only when the process cannot be started. Stderr is read after wait(), once
    // the worker has ended.
    Strings argv{worker_path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess worker;
    if (!worker.start(argv, worker_streams()))
        return std::nullopt;
    auto code = worker.wait();
    if (errors)
        *errors = worker.stderr_text();
    return code;
}

TEST_F(SpeechIntegration, WorkerSpeaksItsConfigurationAndRejectsABadCommandLine) {
    // Rate 100 and volume 100 become 100.00 on the server scale for both.
    const TtsWorkerRequest request{"Lautstärke: 80 %, Grüße", {"", "zweite Stimme", 100, 100}};
    EXPECT_EQ(run_worker({"speak", "--config", request.to_json()}), 0);
    EXPECT_EQ(server->finished(), Strings{request.text});
    EXPECT_EQ(server->parameters(), Strings{request.text + "|zweite Stimme|100.00|100.00"});

    std::string errors;
    // The tests expect exit 2 for a bad configuration or command line and 1 for a failed speak,
    // each with one exact stderr line.
    EXPECT_EQ(run_worker({"speak", "--config", "{\"text\": 3}"}, &errors), 2);
    EXPECT_EQ(errors, "Invalid configuration: member \"text\" has the wrong type\n");
    EXPECT_EQ(run_worker({"talk"}, &errors), 2);
    EXPECT_EQ(errors, "Usage: prism_tts_worker speak --config JSON\n");
    TtsWorkerRequest unknown{"x", {"Nope", "", 0, -1}};
    EXPECT_EQ(run_worker({"speak", "--config", unknown.to_json()}, &errors), 1);
    EXPECT_EQ(errors, "TTS speak error: Unknown Prism backend 'Nope': Invalid argument (code 1)\n");
    // Only the first, valid request reached the server; the three rejected runs spoke nothing.
    EXPECT_EQ(server->started(), Strings{request.text});
}

TEST_F(SpeechIntegration, TerminatedWorkerStopsItsSpeech) {
    server->set_speaking_time(30);
    ChildProcess worker;
    ASSERT_TRUE(worker.start({worker_path().string(), "speak", "--config",
                              TtsWorkerRequest{"lange Ansage", {}}.to_json()},
                             worker_streams()));
    ASSERT_TRUE(server->wait_started("lange Ansage"));
    // A terminated worker is expected to exit with 0 after stopping its text. The next worker's
    // text is then the only one that finishes.
    worker.terminate();
    EXPECT_EQ(worker.wait(), 0);
    server->set_speaking_time(0);
    EXPECT_EQ(run_worker({"speak", "--config", TtsWorkerRequest{"danach", {}}.to_json()}), 0);
    EXPECT_EQ(server->finished(), Strings{"danach"});
}

TEST_F(SpeechIntegration, ManagerSpeaksExactTextsOnBothRoads) {
    for (bool worker_road : {true, false}) {
        SCOPED_TRACE(worker_road ? "worker road" : "in-process road");
        server->clear();
        auto tts = manager(worker_road);
        // Rate 50 maps to 0.50 and then to 0.00 on the server scale. Volume -1 sends no volume,
        // and the module records 0.00.
        tts->configure("", "zweite Stimme", 50, -1);
        tts->speak("Automatikmodus: Deck 3 „Morgenshow“");
        ASSERT_TRUE(server->wait_finished("Automatikmodus: Deck 3 „Morgenshow“"))
            << testing::PrintToString(server->started());
        // Each text names its voice: speech-dispatcher 0.11.4 may hand a text
        // without one a stale voice name when the connection before it closes.
        tts->configure("", "recorder-voice", 100, 0);
        tts->speak("Aufnahme gestartet");
        ASSERT_TRUE(server->wait_finished("Aufnahme gestartet"));
        tts->shutdown();
        EXPECT_EQ(server->finished(),
                  (Strings{"Automatikmodus: Deck 3 „Morgenshow“", "Aufnahme gestartet"}));
        EXPECT_EQ(server->parameters(),
                  (Strings{"Automatikmodus: Deck 3 „Morgenshow“|zweite Stimme|0.00|0.00",
                           "Aufnahme gestartet|recorder-voice|100.00|-100.00"}));
    }
}

TEST_F(SpeechIntegration, NextAnnouncementInterruptsTheOneBeingSpoken) {
    for (bool worker_road : {true, false}) {
        SCOPED_TRACE(worker_road ? "worker road" : "in-process road");
        server->clear();
        // A 2 s delay keeps the first text playing when the second arrives, so both start but only
        // the second finishes.
        server->set_speaking_time(2);
        auto tts = manager(worker_road);
        tts->speak("erste Ansage");
        ASSERT_TRUE(server->wait_started("erste Ansage"));
        tts->speak("zweite Ansage");
        ASSERT_TRUE(server->wait_finished("zweite Ansage"));
        tts->shutdown();
        EXPECT_EQ(server->started(), (Strings{"erste Ansage", "zweite Ansage"}));
        EXPECT_EQ(server->finished(), Strings{"zweite Ansage"});
    }
}

TEST_F(SpeechIntegration, InProcessListsSpeechDispatcherAndItsVoices) {
    auto tts = manager(false);
    // The best-backend entry has an empty id. eSpeak NG is listed only where audio output exists.
    Pairs engines{{"Prism best backend", ""}, {"Speech Dispatcher", "Speech Dispatcher"}};
    if (prism::EspeakBackend::audio_output_present())
        engines.emplace_back("eSpeak NG", "eSpeak NG");
    EXPECT_EQ(tts->get_available_engines(), engines);
    // Voices pair each name with its index as a string. The empty engine name gives the same list,
    // because Speech Dispatcher is the best back-end here.
    const Pairs voices{{"recorder-voice", "0"}, {"zweite Stimme", "1"}};
    EXPECT_EQ(tts->get_available_voices("Speech Dispatcher"), voices);
    EXPECT_EQ(tts->get_available_voices(""), voices);
}

// A stand-in worker that writes `errors` to standard error, then its
// arguments into args.txt beside itself (one a line), and exits with `code`.
std::filesystem::path stand_in_worker(const TempDir& dir, const std::string& errors, int code) {
    const auto path = dir / "prism_tts_worker";
    std::string script = "#!/bin/sh\n";
    // errors goes inside a single-quoted printf format, so a "\n" written in it becomes a newline
    // in the output.
    script += "printf '" + errors + "' >&2\n";
    // The arguments go to a side file first and are then moved to args.txt, so a poll that sees
    // args.txt never reads it half written.
    script += "printf '%s\\n' \"$@\" > \"$0.args\"\n";
    script += "mv \"$0.args\" \"$(dirname \"$0\")/args.txt\"\n";
    script += "exit " + std::to_string(code) + "\n";
    write_file(path, script);
    // Mode 0755 makes the script executable for the manager to start.
    chmod(path.c_str(), 0755);
    return path;
}

TEST_F(SpeechIntegration, WorkerGetsItsJsonWithUmlautsAndItsErrorsAreLogged) {
    struct Case {
        std::string errors;
        int code;
        std::string logged;  // empty: nothing logged
    };
    const Case cases[] = {
        {"boom\\n", 3, "DEBUG - TTS worker failed with exit code 3: boom\n"},
        {"just a note\\n", 0, "DEBUG - TTS worker stderr: just a note\n"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        TempDir dir;
        auto tts = manager(true, stand_in_worker(dir, c.errors, c.code));
        tts->configure("Speech Dispatcher", "Zoë", 40, 70);
        LogWatch log;
        tts->speak("Schlummerfunktion: Wiedergabe endet in 5 Minuten – Grüße");
        // Waits up to 1000 × 10 ms, about 10 s, for the script to record its arguments.
        for (int i = 0; i < 1000 && !std::filesystem::exists(dir / "args.txt"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.wait_for(c.logged)) << log.text();
        }
        tts->shutdown();
        // The JSON carries the umlauts and the dash as they are, with the fields in this order.
        EXPECT_EQ(read_file(dir / "args.txt"),
                  "speak\n--config\n"
                  "{\"text\": \"Schlummerfunktion: Wiedergabe endet in 5 Minuten – Grüße\", "
                  "\"engine_name\": \"Speech Dispatcher\", \"voice_name\": \"Zoë\", "
                  "\"rate\": 40, \"volume\": 70}\n");
        // With no expected log line, the case requires that no worker line at all was logged, not
        // even a debug note.
        if (c.logged.empty()) {
            EXPECT_FALSE(log.contains("TTS worker")) << log.text();
        }
    }
}

TEST_F(SpeechIntegration, MissingWorkerLogsAnErrorAndSpeaksNothing) {
    TempDir empty;
    auto tts = manager(true, empty / "prism_tts_worker");
    LogWatch log;
    tts->speak("Streaming gestartet");
    // The failed start is logged as one error, and no worker ever reaches the server.
    EXPECT_TRUE(log.wait_for("ERROR - TTS worker speak error: No such file or directory"));
    tts->shutdown();
    EXPECT_EQ(server->started(), Strings{});
}

TEST_F(SpeechIntegration, SpeechOffOrEmptyTextStartsNoWorker) {
    TempDir dir;
    auto tts = manager(true, stand_in_worker(dir, "", 0));
    tts->tts_enabled = false;
    tts->speak("Deck 2");
    tts->tts_enabled = true;
    tts->speak("");
    // Neither a disabled manager nor an empty text counts as an announcement, and no worker is
    // started: args.txt never appears.
    EXPECT_EQ(tts->announcements_requested(), 0u);
    tts->shutdown();
    EXPECT_FALSE(std::filesystem::exists(dir / "args.txt"));
    EXPECT_EQ(server->started(), Strings{});
}

}  // namespace
}  // namespace tarvio::test
