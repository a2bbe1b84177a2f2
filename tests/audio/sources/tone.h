// Sine tones for live-source tests: made into files by ffmpeg, and found
// again in captured stereo blocks.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tarvio::test {

/// Writes a sine of `frequency` Hz lasting `seconds` at `sample_rate` with
/// ffmpeg, in the format the file name's extension says (".mp3", ".ogg").
bool make_tone_file(const std::filesystem::path& file, int frequency, double seconds,
                    int sample_rate);
/// The frequency of a tone in the left channel of `frames` stereo frames,
/// from its rising zero crossings; 0 for silence.
double tone_frequency(const float* stereo, std::size_t frames, int sample_rate);
/// The largest absolute sample.
float peak(const float* samples, std::size_t count);

}  // namespace tarvio::test
