/*
 * Tries the libsndfile source first; only when it failed without refusing, ffmpeg is flagged
 * available and the path has an ffmpeg type does AudioFileDecoder load the file instead. Other
 * failures log the last error and return null.
 */
#include "audio/decoding/file_reader_opener.h"

#include "audio/decoding/decoding_log.h"
#include "audio/decoding/ffmpeg_file_decoder.h"
#include "audio/decoding/sndfile_frame_source.h"
#include "utils/ffmpeg_availability.h"

namespace tarvio {

std::shared_ptr<FileReader> FileReaderOpener::open(const std::string& file_path) const {
    std::string error;
    bool refused = false;
    try {
        auto source = SndfileFrameSource::open(file_path, options_.sample_rate, error, refused);
        if (source)
            return std::make_shared<FileReader>(std::move(source), options_.sample_rate);
    } catch (const std::exception& e) {
        // A throw counts as a plain failure, so the ffmpeg fallback below still applies.
        error = e.what();
    }
    if (!refused && options_.ffmpeg_available != nullptr && *options_.ffmpeg_available &&
        AudioFileDecoder::is_ffmpeg_type(file_path)) {
        auto audio = AudioFileDecoder(options_).load(file_path);
        return audio ? std::make_shared<FileReader>(std::move(audio)) : nullptr;
    }
    decoding_log()->error("Error loading audio file {}: {}", file_path, error);
    return nullptr;
}

}  // namespace tarvio
