/*
 * Turns speak requests into announcements through Prism, either in this process or by starting a
 * speech worker program per announcement, the road chosen per platform or by Options. speak and
 * speak_on_request snapshot the current settings and post the text to a latest-value mailbox; the
 * speech thread started in the constructor takes each request, reaps finished announcement threads
 * and starts a new announcement after stopping the previous one. In-process announcements run on
 * their own jthread and publish their back-end in _active_backend, while worker announcements
 * publish their ChildProcess in _active_process, so stop can interrupt either from any thread.
 * shutdown stops the speech thread first, then everything in flight, then frees the Prism context,
 * and runs its body only once.
 */
#include "speech/tts_manager.h"

#include <exception>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "speech/prism_failure.h"
#include "speech/tts_worker_request.h"
#include "utils/child_process.h"
#include "utils/logger.h"
#include "utils/resource_paths.h"

namespace tarvio {
namespace {

// The speech layer's warnings (an engine library that cannot be loaded)
// into the program's log.
void log_prism_line(const char* message, void*) {
    // Static, so the logger is looked up once, on the first Prism message.
    static auto log = get_logger("prism");
    log->warn("{}", message);
}

// Returns an empty string when the text is only blanks; otherwise strips spaces, tabs and line
// ends from both ends, so "  err\n" becomes "err".
std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

TTSManager::TTSManager() : TTSManager(Options{}) {}

// Options left empty fall back to the platform's default road, the cached prism_available answer,
// the worker beside the running program and a real TtsClock; the speech thread starts at once.
TTSManager::TTSManager(Options options)
    : _log(get_logger("tts_manager")),
      _worker_road(options.use_worker_process.value_or(_use_worker_process())),
      _available(options.prism_available.value_or(prism_available())),
      _worker_path(options.worker_path.empty() ? ResourcePaths::of_running_program().speech_worker()
                                               : options.worker_path),
      _prism_backends(options.prism_backends),
      _clock(options.clock ? options.clock : std::make_shared<TtsClock>()),
      _settings(std::make_shared<const TtsSettings>()),
      _speaker(_log, _clock, _backend_lock),
      _speech_thread([this](std::stop_token stop) { _run_speech_thread(stop); }) {}

// shutdown returns at once after an earlier call, so calling it explicitly before destruction is
// harmless.
TTSManager::~TTSManager() {
    shutdown();
}

bool TTSManager::prism_available() {
    // Computed once per process; on the in-process road Prism counts as available without any
    // check, and on the worker road it depends on the worker file being installed.
    static const bool available = [] {
        const bool found = !_use_worker_process() ||
                           worker_installed(ResourcePaths::of_running_program().speech_worker());
        if (!found) {
            get_logger("tts_manager")->warn("Prism is not available, speech features are disabled");
        }
        return found;
    }();
    return available;
}

bool TTSManager::worker_installed(const std::filesystem::path& worker) {
    // The error_code overload keeps a missing or unreadable path from throwing; it just yields
    // false.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(worker, ec))
        return false;
#ifdef _WIN32
    return true;
#else
    // Besides being a regular file, the worker must be executable by this process.
    return access(worker.c_str(), X_OK) == 0;
#endif
}

bool TTSManager::_use_worker_process() {
#ifdef __linux__
    return true;
#else
    return false;
#endif
}

void TTSManager::configure(const std::string& engine_name, const std::string& voice_name, int rate,
                           int volume) {
    // A new immutable snapshot replaces the old one, so requests already posted keep the settings
    // they were posted with.
    auto next =
        std::make_shared<const TtsSettings>(TtsSettings{engine_name, voice_name, rate, volume});
    std::lock_guard lock(_settings_lock);
    _settings.swap(next);  // the old snapshot is released after the lock
}

TtsSettings TTSManager::settings() const {
    std::lock_guard lock(_settings_lock);
    // Returns a copy, so the caller holds neither the lock nor the shared snapshot.
    return *_settings;
}

void TTSManager::speak(std::string text) {
    // The user's switch gates only speak; speak_on_request skips this check.
    if (!tts_enabled.load(std::memory_order_relaxed))
        return;
    speak_on_request(std::move(text));
}

void TTSManager::speak_on_request(std::string text) {
    // Empty text, no Prism, or a manager already shut down drop the request silently.
    if (!_available || text.empty() || _shut_down.load())
        return;
    std::shared_ptr<const TtsSettings> settings;
    {
        std::lock_guard lock(_settings_lock);
        settings = _settings;
    }
    // Counts every post, including ones the mailbox later replaces before they are spoken.
    _requested.fetch_add(1);
    _mailbox.post({std::move(text), std::move(settings)});
}

void TTSManager::stop() {
    // Both are copied out under _lock and acted on after it is released; the process slot is
    // cleared, while the back-end slot is left for its announcement thread to clear.
    PrismSpeaker::BackendPtr backend;
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard lock(_lock);
        backend = _active_backend;
        process = std::move(_active_process);
        _active_process.reset();
    }
    if (process && process->running()) {
        try {
            process->terminate();  // not waited for: its watcher thread reaps it
        } catch (const std::exception& e) {
            _log->warn("TTS worker stop error: {}", e.what());
        }
    }
    // The call goes under _backend_lock, the lock PrismSpeaker holds for each back-end call, so
    // this waits for at most one call in progress.
    if (backend && (prism_backend_get_features(backend.get()) & PRISM_FEATURE_STOP)) {
        std::lock_guard lock(_backend_lock);
        PrismError result = prism_backend_stop(backend.get());
        if (result != PRISM_OK) {
            _log->warn("TTS stop error: {}", PrismFailure("prism_backend_stop", result).what());
        }
    }
}

std::vector<std::pair<std::string, std::string>> TTSManager::get_available_engines() {
    std::vector<std::pair<std::string, std::string>> engines;
    // On the worker road no back-end is created here; only the best-back-end entry is offered, and
    // only when Prism is available.
    if (_worker_road) {
        if (_available)
            engines.emplace_back(BEST_BACKEND_LABEL, "");
        return engines;
    }
    std::lock_guard lock(_lock);
    PrismContext* context = _get_context();
    if (!context)
        return engines;
    try {
        // A throwaway best back-end is created just to test that it can announce; it is freed when
        // best goes out of scope.
        auto best = PrismSpeaker::create_backend(context, "");
        if (_backend_can_announce(best.get())) {
            engines.emplace_back(BEST_BACKEND_LABEL, "");
        } else {
            _log->debug("Prism best backend is not available: {}",
                        "it cannot speak or output text");
        }
    } catch (const std::exception& e) {
        _log->debug("Prism best backend is not available: {}", e.what());
    }
    try {
        // A registry entry with no name aborts the rest of the listing through the outer catch,
        // while a back-end that fails to create only skips itself.
        const std::size_t count = prism_registry_count(context);
        for (std::size_t index = 0; index < count; ++index) {
            const PrismBackendId id = prism_registry_id_at(context, index);
            const char* name = prism_registry_name(context, id);
            if (!name) {
                throw PrismFailure("prism_registry_name(" + std::to_string(index) + ")",
                                   PRISM_ERROR_INVALID_ARGUMENT);
            }
            try {
                auto backend = PrismSpeaker::create_backend(context, name);
                if (_backend_is_available(backend.get())) {
                    // Label and value are both the registry name, so the value can later be passed
                    // back to create_backend.
                    engines.emplace_back(name, name);
                } else {
                    _log->debug("Skipping unavailable Prism backend '{}'", name);
                }
            } catch (const PrismFailure& e) {
                _log->debug("Skipping unavailable Prism backend '{}': {}", name, e.what());
            }
        }
    } catch (const std::exception& e) {
        _log->debug("Could not retrieve Prism backends: {}", e.what());
    }
    return engines;
}

std::vector<std::pair<std::string, std::string>> TTSManager::get_available_voices(
    const std::string& engine_name) {
    std::vector<std::pair<std::string, std::string>> voices;
    // Voices are listed only on the in-process road.
    if (!_available || _worker_road)
        return voices;
    PrismSpeaker::BackendPtr backend;
    try {
        backend = _create_backend(engine_name);
    } catch (const PrismFailure&) {
        return voices;
    }
    // Listing needs counting and naming, but not setting, unlike find_voice_index.
    constexpr std::uint64_t listing = PRISM_FEATURE_COUNT_VOICES | PRISM_FEATURE_GET_VOICE_NAME;
    if (!backend || !_backend_can_announce(backend.get()) ||
        (prism_backend_get_features(backend.get()) & listing) != listing) {
        return voices;
    }
    try {
        prism_backend_refresh_voices(backend.get());  // a stale list still serves
        std::size_t count = 0;
        PrismFailure::check(prism_backend_count_voices(backend.get(), &count),
                            "prism_backend_count_voices");
        for (std::size_t index = 0; index < count; ++index) {
            const char* name = nullptr;
            PrismFailure::check(prism_backend_get_voice_name(backend.get(), index, &name),
                                "prism_backend_get_voice_name");
            // Each voice's value is its index as text; a null name becomes an empty label.
            voices.emplace_back(name ? name : "", std::to_string(index));
        }
    } catch (const std::exception& e) {
        _log->debug("Could not retrieve TTS voices for engine '{}': {}", engine_name, e.what());
        // One failing lookup discards the partial list, so the caller gets all voices or none.
        voices.clear();
    }
    return voices;
}

void TTSManager::shutdown() {
    std::lock_guard guard(_shutdown_mutex);
    // exchange makes later calls return at once, and the mutex makes a concurrent second caller
    // wait until the first has finished.
    if (_shut_down.exchange(true))
        return;
    // The speech thread is joined first so no new announcement can start while the existing ones
    // are being stopped.
    _speech_thread.request_stop();
    if (_speech_thread.joinable())
        _speech_thread.join();
    // Interrupts the current back-end and terminates the current worker before the announcement
    // threads are joined.
    stop();
    for (auto& announcement : _announcements)
        announcement.thread.request_stop();
    for (auto& announcement : _announcements) {
        // wait_or_kill with WORKER_EXIT_GRACE comes before the join, since the watcher thread is
        // blocked in wait on that same process.
        if (announcement.process)
            announcement.process->wait_or_kill(WORKER_EXIT_GRACE);
        if (announcement.thread.joinable())
            announcement.thread.join();
    }
    _announcements.clear();
    PrismContext* context = nullptr;
    {
        std::lock_guard lock(_lock);
        _active_backend.reset();
        _active_process.reset();
        context = _context;
        _context = nullptr;
    }
    // The context is taken out under _lock and then passed here, possibly null when none was ever
    // made.
    prism_shutdown(context);
}

PrismContext* TTSManager::_get_context() {
    // The worker road never creates a context in this process.
    if (_worker_road || !_available)
        return nullptr;
    std::lock_guard lock(_lock);
    if (!_context) {
        // The log hook is set just before the first prism_init, so Prism's warnings from then on
        // reach the "prism" logger.
        prism_set_log_function(&log_prism_line, nullptr);
        PrismConfig config = prism_config_init();
        config.backends = _prism_backends;
        _context = prism_init(&config);
        // A failed init is logged but not remembered, so the next call tries again.
        if (!_context) {
            _log->error("Could not initialize Prism TTS context: {}", "prism_init gave no context");
        }
    }
    return _context;
}

PrismSpeaker::BackendPtr TTSManager::_create_backend(const std::string& engine_name) {
    std::lock_guard lock(_lock);
    PrismContext* context = _get_context();
    // A null return, not a throw, means there is no context; other failures throw PrismFailure.
    if (!context)
        return nullptr;
    return PrismSpeaker::create_backend(context, engine_name);
}

bool TTSManager::_backend_is_available(const PrismBackend* backend) {
    return _backend_can_announce(backend);
}

bool TTSManager::_backend_can_announce(const PrismBackend* backend) {
    return PrismSpeaker::backend_can_announce(backend);
}

void TTSManager::_run_speech_thread(std::stop_token stop) {
    // take returns empty only when stop is requested, which ends the thread.
    while (auto request = _mailbox.take(stop)) {
        // Finished threads are reaped here on the speech thread; apart from shutdown, which runs
        // after this thread is joined, only this thread touches _announcements.
        _reap_announcement_threads();
        try {
            _start_announcement(std::move(*request));
        } catch (const std::exception& e) {
            _log->error("TTS speak error: {}", e.what());
        }
    }
}

void TTSManager::_start_announcement(SpeechMailbox::Request request) {
    if (_worker_road) {
        _speak_with_worker(request);
        return;
    }
    // The previous announcement is interrupted before the new one starts, so the newest text wins.
    stop();
    // The thread keeps a reference to its own entry and sets done when finished;
    // _reap_announcement_threads joins and erases entries marked done.
    AnnouncementThread& announcement = _announcements.emplace_back();
    announcement.thread =
        std::jthread([this, &announcement, request = std::move(request)](std::stop_token stop) {
            _announce_in_process(request, stop);
            announcement.done = true;
        });
}

void TTSManager::_announce_in_process(const SpeechMailbox::Request& request, std::stop_token stop) {
    const TtsSettings& settings = *request.settings;
    PrismSpeaker::BackendPtr backend;
    try {
        // The back-end is created per announcement, from the engine named in this request's
        // settings snapshot.
        backend = _create_backend(settings.engine_name);
        if (!backend)
            return;  // no context; already logged
        _speaker.apply_settings(backend.get(), settings);
        {
            std::lock_guard lock(_lock);
            // Published only after the settings are applied, so from here on stop can reach this
            // back-end.
            _active_backend = backend;
        }
        // A stop that arrived during setup skips sending; send returning false means nothing was
        // sent, so there is nothing to wait for.
        if (!stop.stop_requested() && _speaker.send(backend.get(), request.text)) {
            _speaker.wait_for_backend_to_finish(backend.get(), request.text, stop);
        }
    } catch (const std::exception& e) {
        _log->error("TTS speak error: {}", e.what());
    }
    // Once this copy and the slot's are released the back-end is freed through prism_backend_free;
    // a concurrent stop may briefly hold one more copy.
    if (backend) {
        std::lock_guard lock(_lock);
        // A newer announcement may have taken the slot meanwhile; leave it alone.
        if (_active_backend == backend)
            _active_backend.reset();
    }
}

std::vector<std::string> TTSManager::_worker_command(const std::string& text,
                                                     const TtsSettings& settings) const {
    // The worker gets the text and settings as one JSON argument after "speak --config".
    return {_worker_path.string(), "speak", "--config", TtsWorkerRequest{text, settings}.to_json()};
}

void TTSManager::_speak_with_worker(const SpeechMailbox::Request& request) {
    // Stopping first terminates the previous worker, if it is still running, before the next is
    // started.
    stop();
    auto process = std::make_shared<ChildProcess>();
    ChildProcess::Options options;
    // Stdout is discarded and stderr is captured so the watcher can log what the worker reported.
    options.stdout_mode = ChildProcess::Stream::Null;
    options.stderr_mode = ChildProcess::Stream::Pipe;
    // A failed start is logged and the request dropped; nothing is published or watched.
    if (!process->start(_worker_command(request.text, *request.settings), options)) {
        _log->error("TTS worker speak error: {}", process->error());
        return;
    }
    {
        std::lock_guard lock(_lock);
        _active_process = process;
    }
    AnnouncementThread& watcher = _announcements.emplace_back();
    watcher.process = process;
    // The watcher captures the logger and process by value and reaches the manager only through
    // its own entry's done flag.
    watcher.thread = std::jthread([log = _log, process, &watcher] {
        _log_worker_result(log, process);
        watcher.done = true;
    });
}

void TTSManager::_log_worker_result(const Logger& log,
                                    const std::shared_ptr<ChildProcess>& process) {
    try {
        // Blocks until the worker exits; an empty result means the exit code could not be read.
        const std::optional<int> exit_code = process->wait();
        if (!exit_code) {
            log->debug("TTS worker result could not be read: {}", process->error());
            return;
        }
        const std::string errors = trimmed(process->stderr_text());
        // A worker that wrote nothing to stderr is not logged, whatever its exit code.
        if (errors.empty())
            return;
        if (*exit_code != 0) {
            log->debug("TTS worker failed with exit code {}: {}", *exit_code, errors);
        } else {
            log->debug("TTS worker stderr: {}", errors);
        }
    } catch (const std::exception& e) {
        log->debug("TTS worker result could not be read: {}", e.what());
    }
}

void TTSManager::_reap_announcement_threads() {
    for (auto it = _announcements.begin(); it != _announcements.end();) {
        // Only entries whose thread has set done are joined, so this never waits on one still
        // announcing.
        if (it->done.load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = _announcements.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace tarvio
