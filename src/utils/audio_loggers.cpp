/*
 * Each logger lives in a function-local static built on its first call, so create_audio_loggers
 * only forces all three into existence.
 */
#include "utils/audio_loggers.h"

namespace tarvio {

const Logger& engine_log() {
    static const Logger log = get_logger("audio_engine");
    return log;
}

const Logger& deck_log() {
    static const Logger log = get_logger("deck");
    return log;
}

const Logger& mixer_log() {
    static const Logger log = get_logger("mixer");
    return log;
}

void create_audio_loggers() {
    engine_log();
    deck_log();
    mixer_log();
}

}  // namespace tarvio
