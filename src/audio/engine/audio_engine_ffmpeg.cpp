// AudioEngine: decoding with the ffmpeg program, for the file types that
// libsndfile cannot read.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "audio/decoding/pcm_conversion.h"
#include "audio/engine/audio_engine.h"
#include "utils/audio_loggers.h"
#include "utils/child_process.h"

namespace tarvio {

namespace {

/// The child's standard error as UTF-8 text with undecodable bytes dropped.
std::string valid_utf8(const std::string& bytes) {
    // Bytes are scanned left to right. A byte below 0x80 stands alone, 110xxxxx starts a two-byte
    // sequence, 1110xxxx a three-byte one and 11110xxx a four-byte one. Any other byte, including
    // a stray continuation byte, gets length 0 and is dropped.
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        // A sequence is kept only if it fits before the end and every byte after the lead has the
        // form 10xxxxxx. Otherwise only the lead byte is skipped and the scan goes on at the next
        // byte, so for E2 41 the 'A' survives.
        bool ok = len > 0 && i + len <= bytes.size();
        for (std::size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const DecodedAudio> AudioEngine::_load_with_ffmpeg(
    const std::string& file_path) const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file_path, ec);
    // When the size cannot be read it counts as 0 MiB, so the limit does not stop the file and
    // ffmpeg still gets to try.
    const double size_mib = ec ? 0.0 : static_cast<double>(size) / 1048576.0;
    if (size_mib > kFfmpegMaxFileMib) {
        engine_log()->warn("File too large: {:.1f}MB (max: {}MB)", size_mib,
                           static_cast<int>(kFfmpegMaxFileMib));
        return nullptr;
    }
    try {
        ChildProcess child;
        ChildProcess::Options options;
        options.stdout_mode = ChildProcess::Stream::Pipe;
        options.stderr_mode = ChildProcess::Stream::Pipe;
        // ffmpeg is asked for raw signed 16-bit little-endian stereo at the engine's rate on its
        // standard output, logging only errors to standard error.
        const std::vector<std::string> argv = {"ffmpeg",
                                               "-i",
                                               file_path,
                                               "-f",
                                               "s16le",
                                               "-acodec",
                                               "pcm_s16le",
                                               "-ac",
                                               "2",
                                               "-ar",
                                               std::to_string(sample_rate),
                                               "-loglevel",
                                               "error",
                                               "-"};
        if (!child.start(argv, options))
            throw std::runtime_error(child.error());

        // The output is half the size of the decoded floats.
        const std::uint64_t limit = decoded_bytes_limit_() / 2;
        // The cap is clamped to SIZE_MAX before the cast, so a limit larger than size_t can hold
        // does not wrap to a small number.
        auto collected = child.read_all_stdout(
            static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX)), ffmpeg_timeout);
        // The child is killed and then waited on, so it is reaped before the function returns.
        if (collected.status == ChildProcess::CollectStatus::TimedOut) {
            child.kill();
            child.wait();
            engine_log()->warn("FFmpeg timeout loading {}", file_path);
            return nullptr;
        }
        if (collected.status == ChildProcess::CollectStatus::TooLarge) {
            child.kill();
            child.wait();
            throw std::runtime_error("decoded audio is larger than the memory available");
        }
        // An empty result means the child was still running when ffmpeg_timeout ran out, even
        // though its output had already been collected.
        auto code = child.wait(ffmpeg_timeout);
        if (!code) {
            child.kill();
            child.wait();
            engine_log()->warn("FFmpeg timeout loading {}", file_path);
            return nullptr;
        }
        // A nonzero exit code or a failed read becomes an exception. The catch below logs it
        // together with ffmpeg's standard error, made valid UTF-8.
        if (*code != 0 || collected.status == ChildProcess::CollectStatus::Failed)
            throw std::runtime_error("FFmpeg error: " + valid_utf8(child.stderr_text()));

        // Each sample is two bytes, and stereo needs an even sample count. For example, 8 bytes
        // give 4 samples (2 frames) and are accepted, while 6 bytes give 3 samples and are
        // refused.
        const std::size_t samples = collected.data.size() / 2;
        if (collected.data.size() % 2 != 0 || samples % 2 != 0)
            throw std::runtime_error("FFmpeg error: " + valid_utf8(child.stderr_text()));
        auto audio = std::make_shared<DecodedAudio>();
        audio->sample_rate = sample_rate;
        audio->channels = 2;
        audio->samples.resize(samples);
        convert_s16le_to_float(reinterpret_cast<const unsigned char*>(collected.data.data()),
                               samples, audio->samples.data());
        return audio;
    } catch (const std::bad_alloc&) {
        engine_log()->error("Error loading with FFmpeg: not enough memory for the decoded audio");
    } catch (const std::exception& e) {
        engine_log()->error("Error loading with FFmpeg: {}", e.what());
    }
    return nullptr;
}

}  // namespace tarvio
