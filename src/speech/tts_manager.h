// speech: the speech manager, its speaker over prism, its mailbox and the speech worker's requests.
//
// TTSManager: speaks short status texts (deck switched to, mode changed,
// recording or streaming started, sleep-timer events, errors) through the
// Prism speech layer, and lists its engines and voices for the options
// dialog. A new announcement stops the one before it.
//
// Two roads, fixed by the operating system:
//  - worker road (Linux): each announcement runs the speech worker program
//    "prism_tts_worker" (beside the executable, or where ResourcePaths
//    finds it in an installed program); Prism stays out of this
//    process, and the engine list offers only the best back-end;
//  - in-process road (elsewhere; selectable by Options for tests): each
//    announcement runs on a thread of its own that creates a Prism back-end,
//    speaks, waits until speech ends and frees the back-end.
//
// Threads:
//  - speak() may be called from any thread, the render thread included: it
//    only copies the text and a settings snapshot into a mailbox and returns.
//    It never starts a thread or a process, never waits for `_lock`.
//  - The manager's speech thread takes the newest text from the mailbox,
//    stops the running announcement and starts the next one (a back-end
//    thread, or a worker process and its watcher thread).
//  - configure(), settings(), stop(), the lists and shutdown() from the
//    user-interface thread (stop() from any thread but the render thread).
//  - `tts_enabled` is a plain flag read without a lock.
// `_lock` and `_backend_lock` are never held together: stop() lets go of
// `_lock` before it takes `_backend_lock`, and announcements hold
// `_backend_lock` only around single back-end calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "prism/prism.h"
#include "speech/prism_speaker.h"
#include "speech/speech_mailbox.h"
#include "speech/tts_clock.h"
#include "speech/tts_settings.h"
#include "utils/resource_paths.h"
#include "utils/tarvio_logger.h"

namespace tarvio {

class ChildProcess;

class TTSManager {
  public:
    /// Label of the engine-list entry for Prism's best back-end (not translated).
    static constexpr const char* BEST_BACKEND_LABEL = "Prism best backend";
    /// The speech worker's file name.
    static constexpr const char* WORKER_NAME = ResourcePaths::SPEECH_WORKER_NAME;

    /// Ways to run the manager other than the platform's own (tests).
    struct Options {
        std::optional<bool> use_worker_process;            // default: true exactly on Linux
        std::optional<bool> prism_available;               // default: prism_available()
        std::filesystem::path worker_path;                 // default: ResourcePaths
        const PrismBackendList* prism_backends = nullptr;  // default: the system's
        std::shared_ptr<TtsClock> clock;                   // default: steady clock
    };

    /// Announcements are wanted; set by the main window and the options dialog.
    std::atomic<bool> tts_enabled{false};

    TTSManager();
    explicit TTSManager(Options options);
    /// shutdown(), if not done yet.
    ~TTSManager();
    TTSManager(const TTSManager&) = delete;
    TTSManager& operator=(const TTSManager&) = delete;

    /// PRISM_AVAILABLE: decided once per process. On Linux true when the
    /// speech worker is installed beside the executable; elsewhere Prism is
    /// built into the program. When false, a warning is logged once.
    static bool prism_available();
    /// The Linux test: the speech worker is an executable file.
    static bool worker_installed(const std::filesystem::path& worker);

    /// Stores the settings for the next announcement; one already running keeps its own.
    void configure(const std::string& engine_name = "", const std::string& voice_name = "",
                   int rate = 0, int volume = -1);
    /// The settings configure() stored last (the options dialog reads them together).
    TtsSettings settings() const;

    /// Any thread. Queues the text for the speech thread and returns; the newest
    /// text replaces one that has not started. Nothing when speech is off, Prism
    /// is not available, the text is empty or the manager is shut down.
    void speak(std::string text);
    /// speak() for a text the user asked for (a report): spoken even while
    /// automatic announcements are switched off.
    void speak_on_request(std::string text);
    /// Best-effort end of the running announcement on either road.
    void stop();

    /// (label, back-end name) pairs; an empty name means Prism's best back-end.
    std::vector<std::pair<std::string, std::string>> get_available_engines();
    /// (voice name, voice index in decimal) pairs of the named back-end (empty: the best).
    std::vector<std::pair<std::string, std::string>> get_available_voices(
        const std::string& engine_name);

    /// stop(), end the speech thread and the announcement threads, drop the
    /// active back-end, the worker process and the Prism context. No
    /// announcement is made afterwards.
    void shutdown();

    /// Texts speak() accepted so far (diagnostics and tests).
    std::uint64_t announcements_requested() const { return _requested.load(); }

  private:
    // The thread of one in-process announcement, or the watcher of one worker.
    struct AnnouncementThread {
        std::shared_ptr<ChildProcess> process;  // worker road
        std::jthread thread;
        std::atomic<bool> done{false};
    };

    static bool _use_worker_process();
    PrismContext* _get_context();
    PrismSpeaker::BackendPtr _create_backend(const std::string& engine_name);
    static bool _backend_is_available(const PrismBackend* backend);
    static bool _backend_can_announce(const PrismBackend* backend);

    void _run_speech_thread(std::stop_token stop);
    void _start_announcement(SpeechMailbox::Request request);
    void _announce_in_process(const SpeechMailbox::Request& request, std::stop_token stop);
    std::vector<std::string> _worker_command(const std::string& text,
                                             const TtsSettings& settings) const;
    void _speak_with_worker(const SpeechMailbox::Request& request);
    static void _log_worker_result(const Logger& log, const std::shared_ptr<ChildProcess>& process);
    void _reap_announcement_threads();  // joins the threads that have finished

    Logger _log;
    const bool _worker_road;
    const bool _available;
    const std::filesystem::path _worker_path;
    const PrismBackendList* const _prism_backends;
    const std::shared_ptr<TtsClock> _clock;

    // Settings snapshot: replaced whole by configure(), copied by speak().
    // A lock of its own, held only for a pointer copy, so that speak() never
    // waits for `_lock` (held while back-ends are created).
    mutable std::mutex _settings_lock;
    std::shared_ptr<const TtsSettings> _settings;

    std::recursive_mutex _lock;          // the context, back-end creation, the two active slots
    std::recursive_mutex _backend_lock;  // every call into a running back-end
    PrismContext* _context = nullptr;
    PrismSpeaker::BackendPtr _active_backend;
    std::shared_ptr<ChildProcess> _active_process;

    PrismSpeaker _speaker;
    SpeechMailbox _mailbox;
    std::atomic<std::uint64_t> _requested{0};
    std::atomic<bool> _shut_down{false};
    std::mutex _shutdown_mutex;  // one shutdown at a time

    // Grace a worker gets at shutdown to end after SIGTERM before it is killed.
    static constexpr std::chrono::seconds WORKER_EXIT_GRACE{2};

    // Owned by the speech thread until shutdown() has joined it.
    std::list<AnnouncementThread> _announcements;
    std::jthread _speech_thread;  // last: starts once everything above exists
};

}  // namespace tarvio
