// prism_tts_worker: speaks one announcement through the Prism speech layer
// and ends when speech has ended, or at once (speech stopped) on SIGTERM,
// SIGINT or SIGHUP.
//
//   prism_tts_worker speak --config '{"text": "...", "engine_name": "",
//                                     "voice_name": "", "rate": 0, "volume": -1}'
//
// Speaks the same way as the program's in-process road (PrismSpeaker).
// Writes nothing to standard output; problems go to standard error, which
// the program logs. Exit status: 0 spoken or stopped, 1 not spoken, 2 bad
// command line.
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#endif
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "prism/prism.h"
#include "speech/prism_speaker.h"
#include "speech/tts_clock.h"
#include "speech/tts_worker_request.h"

namespace {

using tarvio::PrismSpeaker;
using tarvio::TtsWorkerRequest;

std::shared_ptr<spdlog::logger> make_stderr_logger() {
    auto log = std::make_shared<spdlog::logger>("prism_tts_worker",
                                                std::make_shared<spdlog::sinks::stderr_sink_mt>());
    log->set_pattern("%v");
    log->set_level(spdlog::level::warn);
    return log;
}

// Ends `stop` when a termination signal arrives (POSIX; on Windows the
// program is simply ended). The signals are blocked here, before any other
// thread exists, so that every thread inherits the mask and only the
// waiting thread receives them.
void watch_termination_signals(std::stop_source stop) {
#ifndef _WIN32
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, stop]() mutable {
        int received = 0;
        if (sigwait(&signals, &received) == 0)
            stop.request_stop();
    }).detach();
#endif
}

// The speech layer's warnings (an engine library that cannot be loaded)
// onto standard error with ours.
void log_prism_line(const char* message, void* log) {
    static_cast<spdlog::logger*>(log)->warn("{}", message);
}

int speak(const TtsWorkerRequest& request, const std::shared_ptr<spdlog::logger>& log,
          std::stop_token stop) {
    prism_set_log_function(&log_prism_line, log.get());
    PrismConfig config = prism_config_init();
    PrismContext* context = prism_init(&config);
    if (!context) {
        log->error("Could not initialize Prism TTS context");
        return 1;
    }
    int status = 0;
    try {
        std::recursive_mutex backend_lock;
        PrismSpeaker speaker(log, std::make_shared<tarvio::TtsClock>(), backend_lock);
        auto backend = PrismSpeaker::create_backend(context, request.settings.engine_name);
        speaker.apply_settings(backend.get(), request.settings);
        if (stop.stop_requested()) {
            // stopped before anything was said
        } else if (speaker.send(backend.get(), request.text)) {
            speaker.wait_for_backend_to_finish(backend.get(), request.text, stop);
            if (stop.stop_requested() &&
                (prism_backend_get_features(backend.get()) & PRISM_FEATURE_STOP)) {
                prism_backend_stop(backend.get());
            }
        } else {
            status = 1;
        }
    } catch (const std::exception& e) {
        log->error("TTS speak error: {}", e.what());
        status = 1;
    }
    prism_shutdown(context);
    prism_set_log_function(nullptr, nullptr);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    auto log = make_stderr_logger();
    if (argc != 4 || std::strcmp(argv[1], "speak") != 0 || std::strcmp(argv[2], "--config") != 0) {
        log->error("Usage: prism_tts_worker speak --config JSON");
        return 2;
    }
    std::string error;
    auto request = TtsWorkerRequest::from_json(argv[3], error);
    if (!request) {
        log->error("Invalid configuration: {}", error);
        return 2;
    }
    if (request->text.empty())
        return 0;

#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);  // a vanished speech server must not end us silently
#endif
    std::stop_source stop;
    watch_termination_signals(stop);
    return speak(*request, log, stop.get_token());
}
