// SndfileFrameSource: libsndfile read piece by piece through its virtual
// I/O, so that every byte taken from the disk is counted.
#include "audio/decoding/sndfile_frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/decoding/audio_file_decoder.h"

namespace tarvio {

namespace {

/// Input frames decoded per step.
constexpr std::size_t kChunkFrames = 4096;
/// Input frames an MPEG file is decoded ahead of a seek's target.
constexpr sf_count_t kMpegRunIn = 16384;

// Replaces NaN and infinities with 0 so they never reach the stereo mix or the resampler's
// interpolation.
void silence_non_finite(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
    }
}

}  // namespace

// Checks run in order: not a regular file, open failure, libsndfile rejection, bad header, rate
// out of range. Only the first and last set refused, so FileReaderOpener still tries ffmpeg after
// the others.
std::unique_ptr<SndfileFrameSource> SndfileFrameSource::open(const std::string& path,
                                                             int engine_rate, std::string& error,
                                                             bool& refused) {
    refused = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "File not found: " + path;
        refused = true;
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::system_category().message(errno);
        return nullptr;
    }
    // Built before sf_open_virtual because the callbacks receive this object as their user pointer
    // and read fd_. On any later failure its destructor closes the descriptor and any opened
    // handle.
    std::unique_ptr<SndfileFrameSource> source(new SndfileFrameSource(fd, engine_rate));
    SF_VIRTUAL_IO io{&vio_length_, &vio_seek_, &vio_read_, &vio_write_, &vio_tell_};
    SF_INFO& info = source->info_;
    source->file_ = sf_open_virtual(&io, SFM_READ, &info, source.get());
    if (source->file_ == nullptr) {
        // With no handle, sf_strerror reports the failure of the last open.
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        error = "Invalid audio format";
        return nullptr;
    }
    if (info.samplerate < AudioFileDecoder::kMinFileSampleRate ||
        info.samplerate > AudioFileDecoder::kMaxFileSampleRate) {
        error = "unsupported sample rate: " + std::to_string(info.samplerate) + " Hz";
        refused = true;
        return nullptr;
    }
    source->mix_ = StereoMixDown::for_file(source->file_, info);
    const auto in_frames = static_cast<std::uint64_t>(info.frames);
    // length_ and every frame index below count output frames at the engine rate.
    const std::uint64_t out_frames =
        LinearResampler::output_length(in_frames, info.samplerate, engine_rate);
    source->resample_ = info.samplerate != engine_rate;
    // raw_ holds one chunk in the file's channel count, stereo_ the same chunk as two channels.
    source->raw_.resize(kChunkFrames * static_cast<std::size_t>(info.channels));
    source->stereo_.resize(kChunkFrames * 2);
    if (source->resample_) {
        source->resampler_ = std::make_unique<LinearResampler>(in_frames, out_frames);
        // At most this many output frames fall between two input frames.
        const std::uint64_t per_input =
            (in_frames > 1 && out_frames > 1) ? (out_frames - 2) / (in_frames - 1) + 1 : out_frames;
        // Room for one chunk's output plus slack: 44100 to 48000 Hz gives (M-2)/(L-1) = 1, so 2
        // per input frame and 8194 frames.
        source->pending_.resize((kChunkFrames * per_input + 2) * 2);
        source->resampler_->start_at(0);
    }
    // The header's length, shortened later by end_early_ if the audio ends sooner.
    source->length_.store(static_cast<std::int64_t>(out_frames));
    return source;
}

SndfileFrameSource::SndfileFrameSource(int fd, int engine_rate)
    : fd_(fd), engine_rate_(engine_rate) {}

// The libsndfile handle is closed before the descriptor its callbacks use.
SndfileFrameSource::~SndfileFrameSource() {
    if (file_ != nullptr)
        sf_close(file_);
    ::close(fd_);
}

bool SndfileFrameSource::seek(std::int64_t frame) {
    // A failed source stays failed; every later seek and read returns at once.
    if (failed_)
        return false;
    frame = std::clamp<std::int64_t>(frame, 0, length());
    // Resampled frames still pending belong to the old place and are dropped.
    pending_begin_ = pending_end_ = 0;
    sf_count_t input = frame;
    if (resample_) {
        resampler_->start_at(static_cast<std::uint64_t>(frame));
        // The resampler names the input frame at or before the target output's position, where
        // decoding must restart.
        input = static_cast<sf_count_t>(resampler_->first_input());
    }
    if (input > info_.frames)
        input = info_.frames;
    // MPEG decoders land a little off near the end of a file: seeking well
    // before and decoding forward gives the samples a decode from the start
    // gives.
    const bool mpeg = (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    // Example: input 100000 of an MPEG file seeks to 83616 and decodes 16384 frames into raw_ to
    // discard; input 5000 seeks to 0 and discards 5000.
    sf_count_t skip = mpeg ? std::min<sf_count_t>(input, kMpegRunIn) : 0;
    if (sf_seek(file_, input - skip, SEEK_SET) < 0) {
        failed_ = true;
        error_ = sf_strerror(file_);
        return false;
    }
    // A short run-in (end or error) stops the discard without failing the seek.
    while (skip > 0) {
        const sf_count_t want = std::min<sf_count_t>(skip, static_cast<sf_count_t>(kChunkFrames));
        const sf_count_t got = sf_readf_float(file_, raw_.data(), want);
        if (got <= 0)
            break;
        skip -= got;
    }
    position_ = frame;
    return true;
}

std::size_t SndfileFrameSource::read_input_(std::size_t frames) {
    frames = std::min(frames, kChunkFrames);
    // Stereo files decode straight into stereo_; others go to raw_ and are mixed down.
    float* target = info_.channels == 2 ? stereo_.data() : raw_.data();
    const sf_count_t got = sf_readf_float(file_, target, static_cast<sf_count_t>(frames));
    if (got <= 0) {
        // Zero frames with no libsndfile error is the end of the data, not a failure.
        if (sf_error(file_) != SF_ERR_NO_ERROR) {
            failed_ = true;
            error_ = sf_strerror(file_);
        }
        return 0;
    }
    const auto n = static_cast<std::size_t>(got);
    silence_non_finite(target, n * static_cast<std::size_t>(info_.channels));
    if (info_.channels != 2)
        mix_.to_stereo(raw_.data(), n, stereo_.data());
    return n;
}

// Only ever shortens: a header claiming 1000000 frames whose audio stops at 900000 ends at 900000,
// after which read() gives 0.
void SndfileFrameSource::end_early_(std::int64_t at) {
    // A file shorter than its header said ends where its audio ends.
    if (!failed_ && at < length())
        length_.store(at, std::memory_order_release);
}

// Hands out pending resampled frames first, then decodes another chunk. When resampling it decodes
// a full chunk whose outputs go to pending_; otherwise it decodes just the frames still wanted and
// copies them straight out.
std::size_t SndfileFrameSource::read(float* out, std::size_t frames) {
    if (failed_)
        return 0;
    const std::int64_t left = length() - position_;
    if (left <= 0)
        return 0;
    frames = std::min<std::size_t>(frames, static_cast<std::size_t>(left));
    std::size_t done = 0;
    while (done < frames) {
        if (resample_ && pending_begin_ < pending_end_) {
            const std::size_t n = std::min(frames - done, pending_end_ - pending_begin_);
            std::copy_n(pending_.data() + pending_begin_ * 2, n * 2, out + done * 2);
            pending_begin_ += n;
            done += n;
            continue;
        }
        const std::size_t got = read_input_(resample_ ? kChunkFrames : frames - done);
        if (got == 0) {
            // The length becomes where output actually stopped: the resampler's count, or the
            // position reached.
            end_early_(resample_ ? static_cast<std::int64_t>(resampler_->produced())
                                 : position_ + static_cast<std::int64_t>(done));
            break;
        }
        if (!resample_) {
            std::copy_n(stereo_.data(), got * 2, out + done * 2);
            done += got;
            continue;
        }
        // rebase makes this chunk's output land from pending_[0], and the change in produced()
        // counts it.
        resampler_->rebase();
        const std::uint64_t before = resampler_->produced();
        resampler_->feed(stereo_.data(), got, pending_.data());
        pending_begin_ = 0;
        pending_end_ = static_cast<std::size_t>(resampler_->produced() - before);
    }
    position_ += static_cast<std::int64_t>(done);
    return done;
}

// The file size from fstat, or -1 when that fails.
sf_count_t SndfileFrameSource::vio_length_(void* user) {
    struct stat st {};
    if (fstat(static_cast<SndfileFrameSource*>(user)->fd_, &st) != 0)
        return -1;
    return static_cast<sf_count_t>(st.st_size);
}

sf_count_t SndfileFrameSource::vio_seek_(sf_count_t offset, int whence, void* user) {
    return static_cast<sf_count_t>(
        ::lseek(static_cast<SndfileFrameSource*>(user)->fd_, static_cast<off_t>(offset), whence));
}

// Reads on through short reads and EINTR until count bytes, end of file or an error, returning
// what it got; every byte is added to bytes_.
sf_count_t SndfileFrameSource::vio_read_(void* ptr, sf_count_t count, void* user) {
    auto* self = static_cast<SndfileFrameSource*>(user);
    auto* bytes = static_cast<char*>(ptr);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(self->fd_, bytes + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    self->bytes_.fetch_add(static_cast<std::uint64_t>(done), std::memory_order_relaxed);
    return done;
}

// Opened for reading only: nothing is written.
sf_count_t SndfileFrameSource::vio_write_(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t SndfileFrameSource::vio_tell_(void* user) {
    return static_cast<sf_count_t>(
        ::lseek(static_cast<SndfileFrameSource*>(user)->fd_, 0, SEEK_CUR));
}

}  // namespace tarvio
