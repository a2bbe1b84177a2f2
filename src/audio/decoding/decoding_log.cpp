#include "audio/decoding/decoding_log.h"

namespace tarvio {

// Function-local static: made once, on first call, even when threads race.
const Logger& decoding_log() {
    static const Logger log = get_logger("audio_engine");
    return log;
}

}  // namespace tarvio
