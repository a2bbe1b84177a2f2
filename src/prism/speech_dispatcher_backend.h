// SpeechDispatcherBackend: speaks through the desktop's Speech Dispatcher
// server (libspeechd), the server the screen reader Orca speaks through.
// The server is found as libspeechd finds it (SPEECHD_ADDRESS, else the
// user's default socket) and started on demand where the user's setup allows
// it. Interrupting texts go out with the priority "text", which cuts off any
// text being spoken; others with "message", which waits its turn. Voices are
// those of the server's current output module. libspeechd is opened when
// the first back-end initialises (SpeechdLibrary); when it cannot be,
// initialize() logs why through PrismLog and answers
// PRISM_ERROR_BACKEND_UNAVAILABLE.
//
// Threads: one caller at a time; libspeechd reports the end and cancel events
// of our messages on its own thread, which only touches the guarded set of
// messages still open.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

#include <libspeechd.h>

#include "platform/lazy_library.h"
#include "prism/speech_backend.h"
#include "prism/speechd_library.h"

namespace tarvio::prism {

class SpeechDispatcherBackend : public SpeechBackend {
  public:
    static constexpr const char* NAME = "Speech Dispatcher";

    /// Uses the process's libspeechd; tests pass a library that cannot be had.
    explicit SpeechDispatcherBackend(std::string client_name,
                                     platform::LazyLibrary<SpeechdLibrary>& library =
                                         platform::LazyLibrary<SpeechdLibrary>::process_wide());
    ~SpeechDispatcherBackend() override;
    SpeechDispatcherBackend(const SpeechDispatcherBackend&) = delete;
    SpeechDispatcherBackend& operator=(const SpeechDispatcherBackend&) = delete;

    PrismError initialize() override;
    std::uint64_t features() const override;
    PrismError speak(const std::string& text, bool interrupt) override;
    PrismError is_speaking(bool& speaking) override;
    PrismError stop() override;
    PrismError set_rate(float rate) override;
    PrismError set_volume(float volume) override;
    PrismError list_voices(std::vector<std::string>& names) override;
    PrismError set_voice(const std::string& name) override;

  private:
    // libspeechd's event callback (its event thread); finds the back-end by client id.
    static void _on_event(std::size_t msg_id, std::size_t client_id, SPDNotificationType type);
    void _message_finished(int msg_id);

    std::string _client_name;
    platform::LazyLibrary<SpeechdLibrary>& _library;
    const SpeechdLibrary* _spd = nullptr;  // set by initialize() once the library is open
    SPDConnection* _connection = nullptr;
    std::size_t _client_id = 0;

    std::mutex _messages_mutex;     // guards the two sets below
    std::set<int> _open_messages;   // sent, neither ended nor cancelled yet
    std::set<int> _finished_early;  // events that came before spd_say returned the id
};

}  // namespace tarvio::prism
