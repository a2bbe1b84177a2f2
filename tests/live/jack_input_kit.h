// JackInputKit: named ALSA capture devices for PortAudio tests on machines
// without a sound card. A private JACK server with the dummy driver paces
// the streams in real time; each device is an ALSA file plugin over that
// server whose captured samples come from a file the kit writes (float32,
// interleaved), so a test knows exactly what the device will capture.
// Output-only devices play into a file of their own.
//
// The kit sets ALSA_CONFIG_PATH and the JACK server name in this process's
// environment: create it before PortAudio is first initialised, and keep it
// for as long as PortAudio may use the devices.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "utils/child_process.h"

namespace tarvio::test {

class JackInputKit {
  public:
    struct Device {
        std::string name;    // ALSA PCM name, as PortAudio lists it
        int input_channels;  // 0 for an output-only device
    };

    static constexpr int kSampleRate = 48000;

    /// Writes the capture files and the ALSA configuration, then starts the
    /// JACK server; ok() tells whether that worked.
    JackInputKit(std::vector<Device> devices, std::size_t frames);
    /// Stops the JACK server.
    ~JackInputKit();

    bool ok() const { return ok_; }
    /// The sample a device captures for `frame` on `channel` (0-based):
    /// distinct for every frame and channel, exact in float32.
    static float sample(std::size_t frame, int channel);
    std::size_t frames() const { return frames_; }

  private:
    TempDir dir_;
    std::vector<Device> devices_;
    std::size_t frames_;
    ChildProcess jackd_;
    bool ok_ = false;
};

}  // namespace tarvio::test
