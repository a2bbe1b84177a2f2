// Small fixtures for the audio tests: generated signals, sound files
// written with libsndfile or encoded with ffmpeg, and an engine whose
// master output never starts, so that a test drives the mixer's render
// function itself.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "audio/engine/audio_engine.h"

namespace tarvio::test {

/// Interleaved sine, `channels` channels with the same signal.
std::vector<float> sine(std::size_t frames, double frequency, int rate, int channels = 2,
                        float amplitude = 0.5f);
/// Interleaved stereo ramp that names every frame: left = (i + 1) / 2^20,
/// right = -left; exact in float and unique per frame for 2^20 frames.
std::vector<float> counter(std::size_t frames);
/// The frame number a counter() sample stands for.
long counter_frame(float left);

/// Writes samples with libsndfile; `format` is a full SF_FORMAT_* value.
void write_sound_file(const std::filesystem::path& path, const std::vector<float>& samples,
                      int channels, int rate, int format);
/// Encodes a file with ffmpeg (extra output arguments such as codec names).
void ffmpeg_encode(const std::filesystem::path& in, const std::filesystem::path& out,
                   const std::string& output_args = "");

/// The PortAudio index of the output device `name` (a sound kit's device);
/// -1, and a test failure, when the engine does not list it.
int device_index(AudioEngine& engine, const std::string& name);

/// An engine with the null device whose master output only records that it
/// should run.
class OfflineEngine : public AudioEngine {
  public:
    explicit OfflineEngine(int buffer_size = 2048, int sample_rate = 48000)
        : AudioEngine(buffer_size, sample_rate, Value{std::string("null")}) {}
    void start_stream(RenderFunction render, bool = true) override {
        render_ = std::move(render);
        running_ = true;
        ++starts;
    }
    void stop_stream() noexcept override {
        running_ = false;
        ++stops;
    }
    bool is_running() const override { return running_; }
    int starts = 0;
    int stops = 0;

  private:
    RenderFunction render_;
    bool running_ = false;
};

}  // namespace tarvio::test
