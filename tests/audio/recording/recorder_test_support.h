// Helpers for recorder tests: numbered stereo frames whose 16-bit form
// tells each frame's number back, reading WAV files, running ffprobe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvio::test {

/// Stereo frames numbered from `first`. After conversion to 16 bits, the
/// left sample is number % 30000 and the right sample number / 30000.
std::vector<float> numbered_frames(std::uint64_t first, std::size_t frames);

/// Frame numbers of interleaved 16-bit stereo samples made from
/// numbered_frames; no value for a frame that is not such a number.
std::vector<std::optional<std::uint64_t>> frame_numbers(const std::vector<short>& samples);

/// True when the numbers are first, first + 1, ... without a gap.
bool runs_from(const std::vector<std::optional<std::uint64_t>>& numbers, std::uint64_t first);

struct WavFile {
    int sample_rate = 0;
    int channels = 0;
    int format = 0;  // libsndfile's format code
    std::vector<short> samples;
};
/// The file read through libsndfile; no value when it cannot be read.
std::optional<WavFile> read_wav(const std::filesystem::path& path);

/// True when a child process of this one has `path` open.
bool child_has_open(const std::filesystem::path& path);

/// ffprobe's JSON for the file's first stream and its format.
nlohmann::json probe(const std::filesystem::path& path);

}  // namespace tarvio::test
