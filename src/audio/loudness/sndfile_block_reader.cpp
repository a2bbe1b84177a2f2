/*
 * Opens a file with libsndfile and reads interleaved float frames from it. open returns null for a
 * file libsndfile cannot open or whose header gives no channels or no sample rate. The reader owns
 * the handle and closes it in its destructor.
 */
#include "audio/loudness/sndfile_block_reader.h"

#include <stdexcept>

#include <sndfile.h>

namespace tarvio {

std::unique_ptr<SndfileBlockReader> SndfileBlockReader::open(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return nullptr;
    // The handle is closed before returning null, since no reader will own it.
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        return nullptr;
    }
    // Float files above full scale keep their values: the meter sees the
    // file as it will play.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    // The constructor is private, so every reader comes from open with a checked handle.
    return std::unique_ptr<SndfileBlockReader>(
        new SndfileBlockReader(file, static_cast<unsigned>(info.channels),
                               static_cast<unsigned long>(info.samplerate), info.frames));
}

SndfileBlockReader::SndfileBlockReader(sf_private_tag* file, unsigned channels,
                                       unsigned long sample_rate, std::int64_t total_frames)
    : file_(file), channels_(channels), sample_rate_(sample_rate), total_frames_(total_frames) {}

SndfileBlockReader::~SndfileBlockReader() {
    sf_close(file_);
}

std::size_t SndfileBlockReader::read(float* out, std::size_t frames) {
    const sf_count_t got = sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
    // A count of 0 with no error is the end of the file and returns 0; a negative count, or 0 with
    // an error set, throws with libsndfile's message.
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR))
        throw std::runtime_error(sf_strerror(file_));
    return static_cast<std::size_t>(got);
}

}  // namespace tarvio
