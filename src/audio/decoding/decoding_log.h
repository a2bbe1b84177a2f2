// The logger of file decoding: tarvio.audio_engine, whose lines the
// decoders write as the engine always has. Created on first use; the
// readers' threads and the decoders call it, never the render thread.
//
// Threads: any.
#pragma once

#include "utils/logger.h"

namespace tarvio {

const Logger& decoding_log();

}  // namespace tarvio
