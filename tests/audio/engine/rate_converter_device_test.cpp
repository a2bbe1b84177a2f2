// The sample-rate converter on a real device that plays 48000 Hz only (the
// JACK kit, tests/support/jack_kit.h): a 1 kHz tone rendered at 44100 Hz in
// blocks of 2048 frames, converted inside PortAudio's callback of 1024
// frames, is read back from the device's file and must still be a 1 kHz
// tone at the same level.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "audio/engine/output_stream.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/rate_converter.h"
#include "audio/engine/tone_measure.h"
#include "support/jack_kit.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using test::JackKit;

/// Starts the devices before PortAudio is first used, and keeps one
/// PortAudio session for the whole binary.
class JackEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(kit.start(&error)) << error;
        session = std::make_shared<PortAudioSession>();
        ASSERT_TRUE(session->ok()) << session->error_text();
    }
    void TearDown() override {
        session.reset();
        kit.stop();
    }
    JackKit kit;
    std::shared_ptr<PortAudioSession> session;
};

JackEnvironment* jack =
    static_cast<JackEnvironment*>(testing::AddGlobalTestEnvironment(new JackEnvironment));

constexpr int kSourceRate = 44100;
constexpr int kEngineBlock = 2048;
constexpr int kDeviceBlock = 1024;
constexpr float kAmplitude = 0.5f;

TEST(RateConverterOnADevice, A44100HzTonePlaysAtItsPitchOnA48000HzDevice) {
    ASSERT_EQ(JackKit::kSampleRate, 48000);
    const std::string device = JackKit::devices()[0].name;
    // The render thread's frame count; the test reads it only after close().
    auto frame = std::make_shared<std::atomic<long>>(0);
    RenderFunction tone = [frame](float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                                  PaStreamCallbackFlags) {
        long k = frame->load(std::memory_order_relaxed);
        for (unsigned long i = 0; i < frames; ++i, ++k) {
            const auto s =
                kAmplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                         static_cast<double>(k) / kSourceRate));
            out[2 * i] = s;
            out[2 * i + 1] = -s;
        }
        frame->store(k, std::memory_order_relaxed);
    };
    auto converter =
        std::make_shared<RateConverter>(tone, kSourceRate, JackKit::kSampleRate, kEngineBlock);
    {
        OutputStream stream(jack->session, DeviceChoice::device(0), JackKit::kSampleRate,
                            kDeviceBlock, RateConverter::wrap(converter));
        // Two seconds of output, whatever the machine's load.
        ASSERT_TRUE(test::wait_until(
            [&] { return jack->kit.read_output(device).size() >= 2 * 2 * 48000 + 4 * 1024; }, 60s));
        EXPECT_TRUE(stream.close());
    }
    const auto played = jack->kit.read_output(device);
    const auto first =
        std::find_if(played.begin(), played.end(), [](float v) { return v != 0.0f; });
    const std::vector<float> heard(first, played.end());
    ASSERT_GE(heard.size(), 2u * 48000);
    const auto tone_heard = test::measure(heard, 4800, 48000, 48000);
    EXPECT_NEAR(tone_heard.frequency, 1000.0, 1.0);
    EXPECT_NEAR(tone_heard.left_rms, kAmplitude / std::numbers::sqrt2, 0.01);
    EXPECT_NEAR(tone_heard.right_rms, kAmplitude / std::numbers::sqrt2, 0.01);
    // Right is the left inverted: the channels stayed apart and in order.
    for (long i = 4800; i < 48000; ++i)
        ASSERT_NEAR(heard[2 * i] + heard[2 * i + 1], 0.0f, 1e-6f) << "frame " << i;
    EXPECT_EQ(converter->failed_blocks(), 0u);
    EXPECT_EQ(converter->conversion_errors(), 0u);
    EXPECT_GT(frame->load(), kSourceRate);
}

}  // namespace
}  // namespace tarvio
