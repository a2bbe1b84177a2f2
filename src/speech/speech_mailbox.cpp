#include "speech/speech_mailbox.h"

#include <utility>

namespace tarvio {

void SpeechMailbox::post(Request request) {
    {
        std::lock_guard lock(_mutex);
        if (_has_latest)
            std::swap(_replaced, _latest);
        // `request` now takes what _latest held: nothing, or (when posts outrun
        // the speech thread twice over) a request that is freed here.
        std::swap(_latest, request);
        _has_latest = true;
    }
    _posted.notify_one();
}

std::optional<SpeechMailbox::Request> SpeechMailbox::take(std::stop_token stop) {
    Request replaced;
    std::optional<Request> taken;
    {
        std::unique_lock lock(_mutex);
        _posted.wait(lock, stop, [this] { return _has_latest; });
        if (!_has_latest)
            return std::nullopt;
        taken = std::move(_latest);
        _latest = Request{};
        _has_latest = false;
        std::swap(replaced, _replaced);
    }
    return taken;  // `replaced` is freed here, outside the lock
}

}  // namespace tarvio
