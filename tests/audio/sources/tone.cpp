/*
 * Makes sine-tone files by running ffmpeg on its lavfi sine source, and measures captured stereo
 * blocks: tone_frequency counts rising zero crossings in the left channel, and peak takes the
 * largest absolute sample.
 */
#include "audio/sources/tone.h"

#include <cmath>
#include <string>

#include "utils/child_process.h"

namespace tarvio::test {

bool make_tone_file(const std::filesystem::path& file, int frequency, double seconds,
                    int sample_rate) {
    ChildProcess ffmpeg;
    const std::string source = "sine=frequency=" + std::to_string(frequency) +
                               ":sample_rate=" + std::to_string(sample_rate) +
                               ":duration=" + std::to_string(seconds);
    // The lavfi sine is one channel, so "-ac 2" makes a stereo file; "-y" overwrites a file left
    // from an earlier run.
    if (!ffmpeg.start({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", source, "-ac",
                       "2", file.string()},
                      {}))
        return false;
    // Success means ffmpeg exited with status 0 within 60 seconds.
    return ffmpeg.wait(std::chrono::seconds(60)) == 0;
}

double tone_frequency(const float* stereo, std::size_t frames, int sample_rate) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        if (stereo[2 * (i - 1)] < 0.0f && stereo[2 * i] >= 0.0f) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    // Fewer than two crossings give no whole period, and this also keeps last - first from being
    // zero in the division below.
    if (crossings < 2)
        return 0.0;
    // Between the first and last crossing lie crossings - 1 periods: a 1000 Hz tone at 48000
    // crosses every 48 frames, so 11 crossings at frames 10 and 490 give 10 * 48000 / 480 = 1000.
    return static_cast<double>(crossings - 1) * sample_rate / static_cast<double>(last - first);
}

float peak(const float* samples, std::size_t count) {
    float top = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        top = std::fmax(top, std::fabs(samples[i]));
    return top;
}

}  // namespace tarvio::test
