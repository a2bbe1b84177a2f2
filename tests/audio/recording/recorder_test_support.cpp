/*
 * Encodes each frame's own number into its audio, so a recording read back shows which frames it
 * holds and in what order. numbered_frames writes frame n as a stereo pair that converts at 16
 * bits to n mod 30000 and n / 30000 mod 30000. read_wav loads a file as shorts through libsndfile,
 * and frame_numbers turns each pair back into n. runs_from then checks for one unbroken run, while
 * child_has_open and probe inspect ffmpeg children and encoded files.
 */
#include "audio/recording/recorder_test_support.h"

#include <sndfile.h>

#include "support/child_processes.h"
#include "utils/child_process.h"

namespace tarvio::test {

namespace {

// Base of the two digits a frame number is split into, so frame numbers up to 30000 * 30000 - 1
// round-trip.
constexpr std::uint64_t kBase = 30000;

// A float that converts to exactly `value` at 16 bits (scaled, truncated).
float sample_for(std::int64_t value) {
    // Adds half a step away from zero so that scaling by 32767 and truncating lands on value: 5
    // becomes 5.5 / 32767, which scales back to 5.5 and truncates to 5.
    const double nudged = static_cast<double>(value) + (value >= 0 ? 0.5 : -0.5);
    return static_cast<float>(nudged / 32767.0);
}

}  // namespace

std::vector<float> numbered_frames(std::uint64_t first, std::size_t frames) {
    std::vector<float> block(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint64_t n = first + i;
        block[2 * i] = sample_for(static_cast<std::int64_t>(n % kBase));
        // The right channel carries the high digit, so frame 1000000 is left 10000 and right 33.
        block[2 * i + 1] = sample_for(static_cast<std::int64_t>(n / kBase % kBase));
    }
    return block;
}

std::vector<std::optional<std::uint64_t>> frame_numbers(const std::vector<short>& samples) {
    std::vector<std::optional<std::uint64_t>> numbers;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        // A negative sample, or a left digit outside the base, cannot come from numbered_frames,
        // so that frame gets an empty number; a trailing odd sample is skipped.
        if (samples[i] < 0 || samples[i + 1] < 0 || samples[i] >= static_cast<short>(kBase)) {
            numbers.emplace_back();
            continue;
        }
        numbers.emplace_back(static_cast<std::uint64_t>(samples[i + 1]) * kBase +
                             static_cast<std::uint64_t>(samples[i]));
    }
    return numbers;
}

bool runs_from(const std::vector<std::optional<std::uint64_t>>& numbers, std::uint64_t first) {
    // An empty number never equals first + i, so any damaged frame fails the run; an empty list
    // passes.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != first + i)
            return false;
    return true;
}

std::optional<WavFile> read_wav(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    WavFile wav;
    wav.sample_rate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    wav.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    // sf_read_short converts any stored width to 16 bits, so 24-bit and 32-bit files decode the
    // same way.
    sf_read_short(file, wav.samples.data(), static_cast<sf_count_t>(wav.samples.size()));
    sf_close(file);
    return wav;
}

bool child_has_open(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overloads keep a child that exits mid-scan from throwing, and the link target
    // must equal path exactly.
    for (const auto& child : child_processes())
        for (const auto& fd : std::filesystem::directory_iterator(child.proc / "fd", ec))
            if (std::filesystem::read_symlink(fd.path(), ec) == path)
                return true;
    return false;
}

nlohmann::json probe(const std::filesystem::path& path) {
    ChildProcess ffprobe;
    ChildProcess::Options options;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    if (!ffprobe.start({"ffprobe", "-v", "error", "-show_entries",
                        "stream=codec_name,sample_rate,channels:format=format_name,duration", "-of",
                        "json", path.string()},
                       options))
        return {};
    auto out = ffprobe.read_all_stdout(1 << 20, std::chrono::seconds(20));
    ffprobe.wait_or_kill(std::chrono::seconds(5));
    // Parsing runs without exceptions, so bad or empty output yields a discarded value with no
    // 'format' key, which callers treat as missing.
    return nlohmann::json::parse(out.data.begin(), out.data.end(), nullptr, false);
}

}  // namespace tarvio::test
