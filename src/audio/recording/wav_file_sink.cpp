#include "audio/recording/wav_file_sink.h"

#include <sndfile.h>

#include <algorithm>

#include "audio/decoding/pcm_conversion.h"

namespace tarvio {

namespace {

int subformat_for(int bits) {
    switch (bits) {
        case 24:
            return SF_FORMAT_PCM_24;
        case 32:
            return SF_FORMAT_PCM_32;
        default:
            return SF_FORMAT_PCM_16;
    }
}

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::open(const std::filesystem::path& path, int channels,
                                               int sample_rate, int bits, std::string& error) {
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = SF_FORMAT_RF64 | subformat_for(bits);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return std::unique_ptr<WavFileSink>(new WavFileSink(file, channels, bits));
}

WavFileSink::WavFileSink(SNDFILE* file, int channels, int bits)
    : file_(file),
      bits_(bits),
      frame_bytes_(pcm_bytes_per_sample(bits) * static_cast<std::size_t>(channels)) {}

WavFileSink::~WavFileSink() {
    close();
}

RecordingSink::WriteResult WavFileSink::write(const std::uint8_t* bytes, std::size_t size) {
    if (file_ == nullptr)
        return {Status::failed, 0, "file is closed"};
    if (misaligned_) {
        // An earlier write stopped inside a frame: go back to its start.
        if (sf_seek(file_, frames_written_, SEEK_SET | SFM_WRITE) < 0)
            return {Status::failed, 0, sf_strerror(file_)};
        misaligned_ = false;
    }
    const sf_count_t written = sf_write_raw(file_, bytes, static_cast<sf_count_t>(size));
    const auto frames = static_cast<std::size_t>(std::max<sf_count_t>(written, 0)) / frame_bytes_;
    frames_written_ += static_cast<long long>(frames);
    if (written == static_cast<sf_count_t>(size))
        return {Status::ok, frames, {}};
    misaligned_ = written > 0 && written % static_cast<sf_count_t>(frame_bytes_) != 0;
    return {Status::failed, frames, sf_strerror(file_)};
}

std::string WavFileSink::close() {
    if (file_ == nullptr)
        return {};
    const int rc = sf_close(file_);
    file_ = nullptr;
    return rc == 0 ? std::string() : std::string(sf_error_number(rc));
}

}  // namespace tarvio
