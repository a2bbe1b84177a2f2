#include "live/jack_input_kit.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvio::test {

namespace {

std::string ports(const char* direction, int count) {
    std::ostringstream text;
    text << direction << "_ports {";
    for (int i = 0; i < count; ++i)
        text << " " << i << " system:" << direction << "_" << i + 1;
    text << " }";
    return text.str();
}

}  // namespace

float JackInputKit::sample(std::size_t frame, int channel) {
    // (channel + 1) * (frame + 1) / 2^21, negative on odd channels.
    const float value =
        static_cast<float>((channel + 1) * static_cast<long>(frame + 1)) / 2097152.0f;
    return channel % 2 == 0 ? value : -value;
}

JackInputKit::JackInputKit(std::vector<Device> devices, std::size_t frames)
    : dir_("tarvio-jack"), devices_(std::move(devices)), frames_(frames) {
    std::ostringstream config;
    config << "pcm.!default { type null }\n";
    for (const auto& device : devices_) {
        config << "pcm." << device.name << " {\n  type asym\n";
        if (device.input_channels > 0) {
            const auto infile = dir_ / (device.name + ".raw");
            std::ofstream out(infile, std::ios::binary);
            for (std::size_t f = 0; f < frames_; ++f)
                for (int c = 0; c < device.input_channels; ++c) {
                    const float value = sample(f, c);
                    out.write(reinterpret_cast<const char*>(&value), sizeof value);
                }
            config << "  capture.pcm {\n    type file\n    slave.pcm { type jack "
                   << ports("capture", device.input_channels) << " }\n    file \"/dev/null\"\n"
                   << "    infile \"" << infile.string() << "\"\n    format \"raw\"\n  }\n";
        } else {
            config << "  playback.pcm {\n    type file\n    slave.pcm { type jack "
                   << ports("playback", 2) << " }\n    file \""
                   << (dir_ / (device.name + ".out")).string()
                   << "\"\n    format \"raw\"\n    perm 0644\n  }\n";
        }
        config << "}\n";
    }
    std::ofstream(dir_ / "asound.conf") << config.str();

    const std::string server = "tarvio-live-" + std::to_string(getpid());
    setenv("ALSA_CONFIG_PATH", (dir_ / "asound.conf").c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (!jackd_.start({"jackd", "--no-realtime", "-d", "dummy", "-r", std::to_string(kSampleRate),
                       "-p", "1024", "-C", "8", "-P", "8"},
                      {}))
        return;
    ChildProcess wait;
    ok_ =
        wait.start({"jack_wait", "-w", "-t", "10"}, {}) && wait.wait(std::chrono::seconds(15)) == 0;
}

JackInputKit::~JackInputKit() {
    jackd_.terminate();
    jackd_.wait_or_kill(std::chrono::seconds(5));
}

}  // namespace tarvio::test
