/*
 * Speaks through a Speech Dispatcher connection, calling libspeechd through the lazily loaded
 * SpeechdLibrary table, and tracks which of its messages the server has not finished yet. speak
 * records each message id in _open_messages; libspeechd's event thread calls _on_event, which
 * finds the back-end through the global client-id map and removes the id again, so is_speaking
 * just reports whether that set is non-empty. initialize must have succeeded before any other
 * member runs, since they all use _spd and _connection without checking them.
 */
#include "prism/speech_dispatcher_backend.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "prism/prism_log.h"

namespace tarvio::prism {
namespace {

// Back-ends with an open connection, by the client id the server gave them.
std::mutex g_backends_mutex;
// The static callback receives only a message id, a client id and an event type, so this map is
// the one way back from an event to the back-end that sent the message.
std::map<std::size_t, SpeechDispatcherBackend*> g_backends;

// 0.0 ... 1.0 onto the server's -100 ... 100.
int to_server_scale(float value) {
    // 0.0 gives -100, 0.25 gives -50, 0.5 gives 0 and 1.0 gives 100.
    return static_cast<int>(std::lround(value * 200.0f - 100.0f));
}

}  // namespace

SpeechDispatcherBackend::SpeechDispatcherBackend(std::string client_name,
                                                 platform::LazyLibrary<SpeechdLibrary>& library)
    : _client_name(std::move(client_name)), _library(library) {}

SpeechDispatcherBackend::~SpeechDispatcherBackend() {
    // Only a back-end with a connection was registered in the map.
    if (!_connection)
        return;
    {
        // Leaves the map before closing, so an event arriving during destruction no longer finds
        // this object.
        std::lock_guard lock(g_backends_mutex);
        g_backends.erase(_client_id);
    }
    _spd->spd_close(_connection);
}

PrismError SpeechDispatcherBackend::initialize() {
    _spd = _library.get();
    if (!_spd) {
        PrismLog::warning(std::string(NAME) + " is not available: " + _library.error());
        return PRISM_ERROR_BACKEND_UNAVAILABLE;
    }
    char* error = nullptr;
    // Threaded mode is what lets libspeechd deliver the end and cancel callbacks; the null address
    // means the default, and the 1 allows the server to be started on demand.
    _connection = _spd->spd_open2(_client_name.c_str(), "announcements", nullptr, SPD_MODE_THREADED,
                                  nullptr, 1, &error);
    // Any error text is dropped; free on a null pointer does nothing.
    std::free(error);
    if (!_connection)
        return PRISM_ERROR_BACKEND_UNAVAILABLE;

    int client_id = _spd->spd_get_client_id(_connection);
    if (client_id < 0) {
        _spd->spd_close(_connection);
        _connection = nullptr;
        return PRISM_ERROR_BACKEND_UNAVAILABLE;
    }
    _client_id = static_cast<std::size_t>(client_id);
    {
        std::lock_guard lock(g_backends_mutex);
        g_backends[_client_id] = this;
    }
    // The callbacks are installed before notifications are switched on, so no event can arrive
    // without a handler.
    _connection->callback_end = &SpeechDispatcherBackend::_on_event;
    _connection->callback_cancel = &SpeechDispatcherBackend::_on_event;
    if (_spd->spd_set_notification_on(_connection, SPD_END) != 0 ||
        _spd->spd_set_notification_on(_connection, SPD_CANCEL) != 0) {
        return PRISM_ERROR_BACKEND_UNAVAILABLE;  // the destructor closes the connection
    }
    return PRISM_OK;
}

std::uint64_t SpeechDispatcherBackend::features() const {
    return PRISM_FEATURE_SPEAK | PRISM_FEATURE_IS_SPEAKING | PRISM_FEATURE_STOP |
           PRISM_FEATURE_SET_RATE | PRISM_FEATURE_SET_VOLUME | PRISM_FEATURE_COUNT_VOICES |
           PRISM_FEATURE_GET_VOICE_NAME | PRISM_FEATURE_SET_VOICE;
}

PrismError SpeechDispatcherBackend::speak(const std::string& text, bool interrupt) {
    // An interrupting text first cancels this connection's speech, then goes out with the text
    // priority.
    if (interrupt && _spd->spd_cancel(_connection) != 0)
        return PRISM_ERROR_SPEECH_FAILED;
    int msg_id = _spd->spd_say(_connection, interrupt ? SPD_TEXT : SPD_MESSAGE, text.c_str());
    if (msg_id < 0)
        return PRISM_ERROR_SPEECH_FAILED;
    std::lock_guard lock(_messages_mutex);
    // If the end event came before the id was stored here, it is already in _finished_early;
    // removing it there keeps the message from being counted as open.
    if (_finished_early.erase(msg_id) == 0)
        _open_messages.insert(msg_id);
    return PRISM_OK;
}

PrismError SpeechDispatcherBackend::is_speaking(bool& speaking) {
    std::lock_guard lock(_messages_mutex);
    speaking = !_open_messages.empty();
    return PRISM_OK;
}

PrismError SpeechDispatcherBackend::stop() {
    // Cancelled messages leave _open_messages through their cancel events, not here.
    return _spd->spd_cancel(_connection) == 0 ? PRISM_OK : PRISM_ERROR_SPEECH_FAILED;
}

PrismError SpeechDispatcherBackend::set_rate(float rate) {
    return _spd->spd_set_voice_rate(_connection, to_server_scale(rate)) == 0
               ? PRISM_OK
               : PRISM_ERROR_SPEECH_FAILED;
}

PrismError SpeechDispatcherBackend::set_volume(float volume) {
    return _spd->spd_set_volume(_connection, to_server_scale(volume)) == 0
               ? PRISM_OK
               : PRISM_ERROR_SPEECH_FAILED;
}

PrismError SpeechDispatcherBackend::list_voices(std::vector<std::string>& names) {
    // The server answers a null-terminated array that must go back through free_spd_voices.
    SPDVoice** voices = _spd->spd_list_synthesis_voices(_connection);
    if (!voices)
        return PRISM_ERROR_SPEECH_FAILED;
    // Cleared only after the list arrived, so a failure leaves the caller's names as they were.
    names.clear();
    for (SPDVoice** voice = voices; *voice; ++voice) {
        // Nameless entries are skipped, so every index of names stands for a name set_voice can
        // take.
        if ((*voice)->name)
            names.emplace_back((*voice)->name);
    }
    _spd->free_spd_voices(voices);
    return PRISM_OK;
}

PrismError SpeechDispatcherBackend::set_voice(const std::string& name) {
    return _spd->spd_set_synthesis_voice(_connection, name.c_str()) == 0
               ? PRISM_OK
               : PRISM_ERROR_SPEECH_FAILED;
}

void SpeechDispatcherBackend::_on_event(std::size_t msg_id, std::size_t client_id,
                                        SPDNotificationType type) {
    if (type != SPD_EVENT_END && type != SPD_EVENT_CANCEL)
        return;
    // Holding this mutex during the call keeps the destructor from erasing and freeing the
    // back-end until the call has returned.
    std::lock_guard lock(g_backends_mutex);
    auto found = g_backends.find(client_id);
    if (found != g_backends.end())
        found->second->_message_finished(static_cast<int>(msg_id));
}

void SpeechDispatcherBackend::_message_finished(int msg_id) {
    std::lock_guard lock(_messages_mutex);
    // An id not yet recorded by speak is kept, so speak can recognise it as already finished.
    if (_open_messages.erase(msg_id) == 0)
        _finished_early.insert(msg_id);
}

}  // namespace tarvio::prism
