// The loggers of the playback core: tarvio.audio_engine, tarvio.deck and
// tarvio.mixer. Each is created on its first use; the audio engine's
// constructor makes all of them, so that the render thread, which logs
// through them, never creates one (creating a logger allocates).
//
// Threads: any, once created.
#pragma once

#include "utils/logger.h"

namespace tarvio {

const Logger& engine_log();
const Logger& deck_log();
const Logger& mixer_log();

/// Creates every logger above (called from the engine's constructor).
void create_audio_loggers();

}  // namespace tarvio
