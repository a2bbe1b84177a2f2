// SpeechAnnouncer: what the mixer needs of the speech manager to announce
// the deck that automatic mode switched to: one operation that queues a
// text for the screen reader or speech engine and returns at once. The
// main window hands the mixer an adapter over its speech manager; tests
// hand in a recorder.
//
// Threads: speak() is called from the automatic-switching thread and the
// user-interface thread; it must return without waiting for speech.
#pragma once

#include <string>

namespace tarvio {

class SpeechAnnouncer {
  public:
    virtual ~SpeechAnnouncer() = default;
    /// Queues `text` for speaking and returns at once.
    virtual void speak(std::string text) = 0;
};

}  // namespace tarvio
