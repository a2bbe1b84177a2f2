#include "audio/audio_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sndfile.h>

namespace tarvio::test {

int device_index(AudioEngine& engine, const std::string& name) {
    for (const auto& device : engine.get_available_devices())
        if (device.name == name)
            return device.index;
    ADD_FAILURE() << name << " not listed";
    return -1;
}

std::vector<float> sine(std::size_t frames, double frequency, int rate, int channels,
                        float amplitude) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        auto v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * i / rate));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
    return out;
}

std::vector<float> counter(std::size_t frames) {
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = static_cast<float>(i + 1) / 1048576.0f;
        out[2 * i + 1] = -out[2 * i];
    }
    return out;
}

long counter_frame(float left) {
    return std::lround(left * 1048576.0) - 1;
}

void write_sound_file(const std::filesystem::path& path, const std::vector<float>& samples,
                      int channels, int rate, int format) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        throw std::runtime_error(sf_strerror(nullptr));
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

void ffmpeg_encode(const std::filesystem::path& in, const std::filesystem::path& out,
                   const std::string& output_args) {
    std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + in.string() + "' " +
                          output_args + " '" + out.string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ffmpeg failed: " + command);
}

}  // namespace tarvio::test
