// AudioEngine: decoding with the ffmpeg program, for the file types that
// libsndfile cannot read. Waits for the child-process helper of the utils
// layer; until then ffmpeg counts as unavailable.
#include "audio/audio_engine.h"
#include "utils/logger.h"

namespace tarvio {

bool ffmpeg_available_once() {
    return false;
}

std::shared_ptr<const DecodedAudio> AudioEngine::_load_with_ffmpeg(
    const std::string& file_path) const {
    get_logger("audio_engine")->error("Error loading with FFmpeg: not available ({})", file_path);
    return nullptr;
}

}  // namespace tarvio
