/*
 * Forwards each announcement text unchanged to the speech manager.
 */
#include "audio/mixer/tts_announcer.h"

#include <utility>

#include "speech/tts_manager.h"

namespace tarvio {

void TtsAnnouncer::speak(std::string text) {
    manager_.speak(std::move(text));
}

}  // namespace tarvio
