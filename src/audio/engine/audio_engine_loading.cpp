// AudioEngine: decoding whole files (libsndfile, with ffmpeg as fallback for
// the types libsndfile cannot read) and linear resampling.
//
// Files are decoded in chunks straight into their final buffer: each chunk
// is turned into stereo (mono doubled, more channels mixed down) and
// resampled into place, so a load needs little more memory than its result.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/decoding/linear_resampler.h"
#include "audio/engine/audio_engine.h"
#include "utils/audio_loggers.h"

namespace tarvio {

namespace {

constexpr sf_count_t kChunkFrames = 65536;

/// Sample rates a real recording has. A header declaring 1 Hz turns a small
/// file into billions of frames once resampled; such files are refused
/// before anything is allocated.
constexpr int kMinFileSampleRate = 1000;
constexpr int kMaxFileSampleRate = 768000;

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
    void operator()(SNDFILE* file) const { sf_close(file); }
};

/// How each channel of a file with more than two channels reaches stereo:
/// the left output is the mean of the channels that belong to the left
/// side, the right output the mean of those on the right side. Channels on
/// the left (front left, rear left, side left, ...) count for the left side
/// only, channels on the right for the right side only, centre and unknown
/// channels for both; the low-frequency effects channel is left out. Taking
/// the mean keeps the result within the range of the channels.
///
/// Which channel is where comes from the file's channel map when it has one
/// (WAVE_FORMAT_EXTENSIBLE, CAF, ...). Otherwise the usual order for the
/// channel count is assumed: Ogg's (L C R, FL FR RL RR, FL C FR RL RR,
/// FL C FR RL RR LFE, ...) for Ogg files, the WAV/FLAC order (L R C,
/// FL FR RL RR, FL FR C RL RR, FL FR C LFE RL RR, ...) for the rest; with
/// more than eight channels the first is left, the second right and every
/// further channel counts for both sides.
struct MixDown {
    std::vector<float> left_weight;
    std::vector<float> right_weight;
};

constexpr int L = SF_CHANNEL_MAP_LEFT, R = SF_CHANNEL_MAP_RIGHT, C = SF_CHANNEL_MAP_CENTER,
              LFE = SF_CHANNEL_MAP_LFE, RL = SF_CHANNEL_MAP_REAR_LEFT,
              RR = SF_CHANNEL_MAP_REAR_RIGHT, RC = SF_CHANNEL_MAP_REAR_CENTER,
              SL = SF_CHANNEL_MAP_SIDE_LEFT, SR = SF_CHANNEL_MAP_SIDE_RIGHT;

std::vector<int> usual_layout(int channels, bool ogg) {
    static const std::vector<int> wav[] = {{L, R, C},
                                           {L, R, RL, RR},
                                           {L, R, C, RL, RR},
                                           {L, R, C, LFE, RL, RR},
                                           {L, R, C, LFE, RC, SL, SR},
                                           {L, R, C, LFE, RL, RR, SL, SR}};
    static const std::vector<int> vorbis[] = {{L, C, R},
                                              {L, R, RL, RR},
                                              {L, C, R, RL, RR},
                                              {L, C, R, RL, RR, LFE},
                                              {L, C, R, SL, SR, RC, LFE},
                                              {L, C, R, SL, SR, RL, RR, LFE}};
    if (channels >= 3 && channels <= 8)
        return (ogg ? vorbis : wav)[static_cast<std::size_t>(channels - 3)];
    std::vector<int> layout(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    layout[0] = L;
    layout[1] = R;
    return layout;
}

MixDown mix_down_to_stereo(SNDFILE* file, const SF_INFO& info) {
    const int channels = info.channels;
    std::vector<int> map(static_cast<std::size_t>(channels), SF_CHANNEL_MAP_INVALID);
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) != SF_TRUE)
        map = usual_layout(channels, (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG);
    std::vector<int> side(map.size(), 0);  // -1 left, +1 right, 0 both, 2 left out
    for (std::size_t c = 0; c < map.size(); ++c) {
        switch (map[c]) {
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
            case SF_CHANNEL_MAP_REAR_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            case SF_CHANNEL_MAP_SIDE_LEFT:
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:
                side[c] = -1;
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_REAR_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            case SF_CHANNEL_MAP_SIDE_RIGHT:
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
                side[c] = 1;
                break;
            case SF_CHANNEL_MAP_LFE:
                side[c] = 2;
                break;
            default:
                side[c] = 0;
                break;
        }
    }
    if (std::all_of(side.begin(), side.end(), [](int s) { return s == 2; }))
        std::fill(side.begin(), side.end(), 0);
    int left_count = 0, right_count = 0;
    for (int s : side) {
        left_count += (s == -1 || s == 0);
        right_count += (s == 1 || s == 0);
    }
    MixDown mix;
    mix.left_weight.assign(side.size(), 0.0f);
    mix.right_weight.assign(side.size(), 0.0f);
    for (std::size_t c = 0; c < side.size(); ++c) {
        // A side without channels of its own takes the mean of the other side.
        const bool left = side[c] == -1 || side[c] == 0 || (left_count == 0 && side[c] == 1);
        const bool right = side[c] == 1 || side[c] == 0 || (right_count == 0 && side[c] == -1);
        if (left)
            mix.left_weight[c] = 1.0f / static_cast<float>(left_count ? left_count : right_count);
        if (right)
            mix.right_weight[c] = 1.0f / static_cast<float>(right_count ? right_count : left_count);
    }
    return mix;
}

/// Turns `frames` frames of `channels` channels into stereo in `out`.
void to_stereo(const float* in, std::size_t frames, int channels, const MixDown& mix, float* out) {
    if (channels == 1) {
        for (std::size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    if (channels == 2) {
        std::copy(in, in + frames * 2, out);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = in + i * static_cast<std::size_t>(channels);
        float left = 0.0f, right = 0.0f;
        for (int c = 0; c < channels; ++c) {
            left += frame[c] * mix.left_weight[static_cast<std::size_t>(c)];
            right += frame[c] * mix.right_weight[static_cast<std::size_t>(c)];
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
}

/// Memory the system can give without swapping, from /proc/meminfo, or the
/// free physical pages where that is missing.
std::uint64_t available_memory_bytes() {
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

std::string lower_extension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

std::uint64_t AudioEngine::decoded_bytes_limit_() const {
    return max_decoded_bytes > 0 ? max_decoded_bytes : available_memory_bytes();
}

std::shared_ptr<const DecodedAudio> AudioEngine::load_audio_file(
    const std::string& file_path) const {
    std::string error;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file_path, ec)) {
            engine_log()->error("Error loading audio file {}: File not found: {}", file_path,
                                file_path);
            return nullptr;
        }
        auto audio = load_with_sndfile_(file_path, error);
        if (audio)
            return audio;
    } catch (const LoadError& e) {
        engine_log()->error("Error loading audio file {}: {}", file_path, e.what());
        return nullptr;
    } catch (const std::bad_alloc&) {
        engine_log()->error("Error loading audio file {}: not enough memory for the decoded audio",
                            file_path);
        return nullptr;
    } catch (const std::exception& e) {
        error = e.what();
    }
    static const char* const kFfmpegTypes[] = {".mp3", ".m4a", ".aac", ".wma"};
    std::string ext = lower_extension(file_path);
    bool ffmpeg_type =
        std::find(std::begin(kFfmpegTypes), std::end(kFfmpegTypes), ext) != std::end(kFfmpegTypes);
    if (ffmpeg_available && ffmpeg_type)
        return _load_with_ffmpeg(file_path);
    engine_log()->error("Error loading audio file {}: {}", file_path, error);
    return nullptr;
}

// Returns null with `error` set when libsndfile cannot decode the file (the
// caller may then try ffmpeg); throws LoadError for failures that ffmpeg
// cannot mend (the decoded audio would not fit in memory).
std::shared_ptr<const DecodedAudio> AudioEngine::load_with_sndfile_(const std::string& file_path,
                                                                    std::string& error) const {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(file_path.c_str(), SFM_READ, &info));
    if (!file) {
        error = sf_strerror(nullptr);
        return nullptr;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0) {
        error = "Invalid audio format";
        return nullptr;
    }
    if (info.samplerate < kMinFileSampleRate || info.samplerate > kMaxFileSampleRate)
        throw LoadError(fmt::format("unsupported sample rate: {} Hz", info.samplerate));
    const auto in_frames = static_cast<std::uint64_t>(info.frames);
    const int channels = info.channels;
    const bool resample = info.samplerate != sample_rate;
    const std::uint64_t out_frames =
        LinearResampler::output_length(in_frames, info.samplerate, sample_rate);

    const std::uint64_t limit = decoded_bytes_limit_();
    const long double needed = static_cast<long double>(out_frames) * 2 * sizeof(float);
    if (needed > static_cast<long double>(limit)) {
        throw LoadError(fmt::format(
            "decoded audio needs {:.1f} MB, more than the {:.1f} MB of memory available",
            static_cast<double>(needed) / 1048576.0, static_cast<double>(limit) / 1048576.0));
    }

    auto audio = std::make_shared<DecodedAudio>();
    audio->sample_rate = sample_rate;
    audio->channels = 2;
    audio->samples.resize(static_cast<std::size_t>(out_frames) * 2);

    const MixDown mix = channels > 2 ? mix_down_to_stereo(file.get(), info) : MixDown{};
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
        sf_count_t got = sf_readf_float(file.get(), target, want);
        if (got <= 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        silence_non_finite(target, n * static_cast<std::size_t>(channels));
        if (!resample) {
            if (channels != 2)
                to_stereo(raw.data(), n, channels, mix, audio->samples.data() + read_total * 2);
        } else {
            const float* input = raw.data();
            if (channels != 2) {
                to_stereo(raw.data(), n, channels, mix, stereo.data());
                input = stereo.data();
            }
            resampler.feed(input, n, audio->samples.data());
        }
        read_total += n;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR && read_total == 0) {
        error = sf_strerror(file.get());
        return nullptr;
    }
    // A file shorter than its header said keeps what could be decoded.
    std::uint64_t produced = resample ? resampler.produced() : read_total;
    if (produced < out_frames)
        audio->samples.resize(static_cast<std::size_t>(produced) * 2);
    return audio;
}

std::vector<float> AudioEngine::_resample(const std::vector<float>& frames, int source_rate,
                                          int target_rate) {
    if (source_rate == target_rate)
        return frames;
    const std::uint64_t in_frames = frames.size() / 2;
    const std::uint64_t out_frames =
        LinearResampler::output_length(in_frames, source_rate, target_rate);
    std::vector<float> out(static_cast<std::size_t>(out_frames) * 2);
    LinearResampler resampler(in_frames, out_frames);
    resampler.feed(frames.data(), static_cast<std::size_t>(in_frames), out.data());
    return out;
}

}  // namespace tarvio
