// AudioFileDecoder: whole files through libsndfile, ffmpeg as fallback.
#include "audio/decoding/audio_file_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/decoding/decoding_log.h"
#include "audio/decoding/ffmpeg_file_decoder.h"
#include "audio/decoding/linear_resampler.h"
#include "audio/decoding/stereo_mix_down.h"
#include "utils/ffmpeg_availability.h"

namespace tarvio {

namespace {

// Frames per sf_readf_float call; the raw buffer holds this many frames for every channel of the
// file.
constexpr sf_count_t kChunkFrames = 65536;

/// Samples that are not numbers (NaN, infinities) would turn the whole mix
/// into noise or silence: they become silence where they enter.
void silence_non_finite(float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
    }
}

/// A load failure with the text for the log line.
class LoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/// Closes a libsndfile handle.
struct SndfileCloser {
    // Lets unique_ptr close the handle on every return and throw out of load_with_sndfile_.
    void operator()(SNDFILE* file) const { sf_close(file); }
};

/// Memory the system can give without swapping, from /proc/meminfo, or the
/// free physical pages where that is missing.
std::uint64_t available_memory_bytes() {
    // Reads "key value unit" triples. MemAvailable is given in kB, hence the factor of 1024.
    // Without it, free pages times page size is used, and when even that fails UINT64_MAX puts no
    // limit on the size.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:")
            return value * 1024;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    return UINT64_MAX;
}

// Gives the extension with its dot, in lower case: "Song.MP3" gives ".mp3", and a name without an
// extension gives "".
std::string lower_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

// A positive max_decoded_bytes option wins; 0 means the memory available at the time of each load.
std::uint64_t AudioFileDecoder::decoded_bytes_limit_() const {
    return options_.max_decoded_bytes > 0 ? options_.max_decoded_bytes : available_memory_bytes();
}

// A path that is not a regular file fails without trying ffmpeg. LoadError and bad_alloc also end
// the load, since ffmpeg would face the same limits. Any other exception, or libsndfile returning
// null, falls through to ffmpeg, but only when the availability flag points to true and the
// extension is on the ffmpeg list; otherwise the libsndfile error is logged.
std::shared_ptr<const DecodedAudio> AudioFileDecoder::load(const std::string& file_path) const {
    std::string error;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file_path, ec)) {
            decoding_log()->error("Error loading audio file {}: File not found: {}", file_path,
                                  file_path);
            return nullptr;
        }
        auto audio = load_with_sndfile_(file_path, error);
        if (audio)
            return audio;
    } catch (const LoadError& e) {
        decoding_log()->error("Error loading audio file {}: {}", file_path, e.what());
        return nullptr;
    } catch (const std::bad_alloc&) {
        decoding_log()->error(
            "Error loading audio file {}: not enough memory for the decoded audio", file_path);
        return nullptr;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (options_.ffmpeg_available != nullptr && *options_.ffmpeg_available &&
        is_ffmpeg_type(file_path)) {
        return FfmpegFileDecoder(options_.sample_rate, options_.ffmpeg_timeout,
                                 decoded_bytes_limit_())
            .decode(file_path);
    }
    decoding_log()->error("Error loading audio file {}: {}", file_path, error);
    return nullptr;
}

// Returns null with `error` set when libsndfile cannot decode the file (the
// caller may then try ffmpeg); throws LoadError for failures that ffmpeg
// cannot mend (the decoded audio would not fit in memory).
std::shared_ptr<const DecodedAudio> AudioFileDecoder::load_with_sndfile_(
    const std::string& file_path, std::string& error) const {
    const int sample_rate = options_.sample_rate;
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(file_path.c_str(), SFM_READ, &info));
    if (!file) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    // A header with no channels, no rate or a negative frame count counts as undecodable, so
    // ffmpeg may still try the file.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        error = "Invalid audio format";
        return nullptr;
    }
    // An out-of-range rate throws LoadError, which load reports without trying ffmpeg.
    if (info.samplerate < kMinFileSampleRate || info.samplerate > kMaxFileSampleRate)
        throw LoadError(fmt::format("unsupported sample rate: {} Hz", info.samplerate));
    const auto in_frames = static_cast<std::uint64_t>(info.frames);
    const int channels = info.channels;
    const bool resample = info.samplerate != sample_rate;
    const std::uint64_t out_frames =
        LinearResampler::output_length(in_frames, info.samplerate, sample_rate);

    const std::uint64_t limit = decoded_bytes_limit_();
    // The output is always stereo float, so it needs out_frames × 2 × 4 bytes: 10 minutes at 48000
    // Hz is 28,800,000 frames, or about 219.7 MB. The long double keeps the product from
    // overflowing for huge headers.
    const long double needed = static_cast<long double>(out_frames) * 2 * sizeof(float);
    if (needed > static_cast<long double>(limit)) {
        throw LoadError(fmt::format(
            "decoded audio needs {:.1f} MB, more than the {:.1f} MB of memory available",
            static_cast<double>(needed) / 1048576.0, static_cast<double>(limit) / 1048576.0));
    }

    auto audio = std::make_shared<DecodedAudio>();
    audio->sample_rate = sample_rate;
    audio->channels = 2;
    // The whole output is allocated up front at the target rate, always in two channels.
    audio->samples.resize(static_cast<std::size_t>(out_frames) * 2);

    const StereoMixDown mix = StereoMixDown::for_file(file.get(), info);
    std::vector<float> raw(static_cast<std::size_t>(kChunkFrames) * channels);
    std::vector<float> stereo;
    if (resample || channels != 2)
        stereo.resize(static_cast<std::size_t>(kChunkFrames) * 2);
    LinearResampler resampler(in_frames, out_frames);

    std::uint64_t read_total = 0;
    while (read_total < in_frames) {
        sf_count_t want =
            static_cast<sf_count_t>(std::min<std::uint64_t>(kChunkFrames, in_frames - read_total));
        // Without resampling, two-channel files are read straight into place.
        float* target =
            (!resample && channels == 2) ? audio->samples.data() + read_total * 2 : raw.data();
        // A short read ends the loop early; the output is trimmed after it.
        sf_count_t got = sf_readf_float(file.get(), target, want);
        if (got <= 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        // Non-finite samples are cleared on every channel before mixing or resampling can spread
        // them.
        silence_non_finite(target, n * static_cast<std::size_t>(channels));
        // Without resampling, two-channel data already sits in place; other layouts are mixed
        // straight into the output at frame read_total.
        if (!resample) {
            if (channels != 2)
                mix.to_stereo(raw.data(), n, audio->samples.data() + read_total * 2);
        } else {
            const float* input = raw.data();
            if (channels != 2) {
                mix.to_stereo(raw.data(), n, stereo.data());
                input = stereo.data();
            }
            // feed is given the start of the output each time, not an offset; the resampler keeps
            // its own write position, which produced() reports.
            resampler.feed(input, n, audio->samples.data());
        }
        read_total += n;
    }
    // A read error counts as a failure only when no frame was read; partial audio is kept.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR && read_total == 0) {
        error = sf_strerror(file.get());
        return nullptr;
    }
    // A file shorter than its header said keeps what could be decoded.
    std::uint64_t produced = resample ? resampler.produced() : read_total;
    // Trims the unwritten tail, so a file with 1000 of 2000 header frames yields 1000 stereo
    // frames.
    if (produced < out_frames)
        audio->samples.resize(static_cast<std::size_t>(produced) * 2);
    return audio;
}

// Only these four extensions, in any case, qualify for the ffmpeg fallback.
bool AudioFileDecoder::is_ffmpeg_type(const std::string& file_path) {
    static const char* const kFfmpegTypes[] = {".mp3", ".m4a", ".aac", ".wma"};
    const std::string ext = lower_extension(file_path);
    return std::find(std::begin(kFfmpegTypes), std::end(kFfmpegTypes), ext) !=
           std::end(kFfmpegTypes);
}

}  // namespace tarvio
