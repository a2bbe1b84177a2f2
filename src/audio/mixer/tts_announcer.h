// TtsAnnouncer: hands the mixer's switch announcements to the program's
// speech manager (Mixer::tts_manager = &announcer). TTSManager::speak only
// queues the text, so the switching thread never waits for speech.
//
// Threads: speak() from any thread; the manager must outlive this object.
#pragma once

#include <string>

#include "audio/mixer/speech_announcer.h"

namespace tarvio {

class TTSManager;

class TtsAnnouncer : public SpeechAnnouncer {
  public:
    explicit TtsAnnouncer(TTSManager& manager) : manager_(manager) {}
    void speak(std::string text) override;

  private:
    TTSManager& manager_;
};

}  // namespace tarvio
