// SoundCardInputHandler on real PortAudio devices: ALSA file-plugin capture
// devices under a JACK dummy server whose captured samples are known.
#include <gtest/gtest.h>

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/port_audio_session.h"
#include "audio/sound_card_input_handler.h"
#include "live/jack_input_kit.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::JackInputKit;

constexpr int kBlock = 2048;

bool eventually(const std::function<bool()>& done, Clock::duration limit = 10s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class SoundCardInput : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        kit_ = new JackInputKit({{"tarvio_mono_in", 1},
                                 {"tarvio_stereo_in", 2},
                                 {"tarvio_quad_in", 4},
                                 {"tarvio_out", 0}},
                                JackInputKit::kSampleRate * 4);
        session_ = new PortAudioSession();  // one device scan for the whole suite
    }
    static void TearDownTestSuite() {
        delete session_;
        delete kit_;
    }
    void SetUp() override {
        ASSERT_TRUE(kit_->ok()) << "JACK dummy server";
        ASSERT_TRUE(session_->ok()) << session_->error_text();
    }

    // PortAudio's index of the device called `name`, or -1.
    static int device_index(const std::string& name) {
        for (int i = 0; i < Pa_GetDeviceCount(); ++i)
            if (name == Pa_GetDeviceInfo(i)->name)
                return i;
        return -1;
    }

    // Takes `blocks` requests of one block each, each as soon as a whole
    // block is queued, so no request meets an underrun.
    static std::vector<float> capture(SoundCardInputHandler& handler, int blocks) {
        std::vector<float> all;
        std::vector<float> out(kBlock * 2);
        for (int i = 0; i < blocks; ++i) {
            EXPECT_TRUE(eventually([&] { return handler.buffered_frames() >= kBlock; }));
            EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    static JackInputKit* kit_;
    static PortAudioSession* session_;
};
JackInputKit* SoundCardInput::kit_ = nullptr;
PortAudioSession* SoundCardInput::session_ = nullptr;

TEST_F(SoundCardInput, ListsCaptureDevicesOnly) {
    const auto devices = SoundCardInputHandler::get_available_input_devices();
    struct Expected {
        const char* name;
        int channels;
    };
    for (const Expected& e : {Expected{"tarvio_mono_in", 1}, Expected{"tarvio_stereo_in", 2},
                              Expected{"tarvio_quad_in", 4}}) {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const InputDeviceInfo& d) { return d.name == e.name; });
        ASSERT_NE(it, devices.end()) << e.name;
        EXPECT_EQ(it->channels, e.channels) << e.name;
        EXPECT_EQ(it->id, device_index(e.name));
        EXPECT_EQ(it->hostapi_name, "ALSA");
    }
    ASSERT_NE(device_index("tarvio_out"), -1);
    for (const auto& d : devices) {
        EXPECT_NE(d.name, "tarvio_out");
        EXPECT_GT(d.channels, 0) << d.name;
    }
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
}

// The captured frames, from the first one handed out after the prefill,
// are the device's samples in order: mono doubled, four channels cut to
// their first two.
TEST_F(SoundCardInput, HandsOutWhatTheDeviceCaptures) {
    struct Case {
        const char* device;
        int opened_channels;
        int left_channel, right_channel;  // of the device's samples
    };
    for (const Case& c : {Case{"tarvio_mono_in", 1, 0, 0}, Case{"tarvio_stereo_in", 2, 0, 1},
                          Case{"tarvio_quad_in", 2, 0, 1}}) {
        SCOPED_TRACE(c.device);
        const int index = device_index(c.device);
        ASSERT_GE(index, 0);
        SoundCardInputHandler handler(index, c.device, JackInputKit::kSampleRate, kBlock);
        std::vector<std::string> errors;
        handler.on_error = [&errors](const std::string& message) { errors.push_back(message); };

        std::vector<float> out(kBlock * 2, 1.0f);
        EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
        EXPECT_EQ(out, std::vector<float>(kBlock * 2, 0.0f)) << "silence before start";

        ASSERT_TRUE(handler.start());
        EXPECT_EQ(handler.input_channels(), c.opened_channels);
        const auto captured = capture(handler, 8);
        handler.stop();
        EXPECT_TRUE(errors.empty());

        for (std::size_t f = 0; f < captured.size() / 2; ++f) {
            ASSERT_EQ(captured[2 * f], JackInputKit::sample(f, c.left_channel)) << "frame " << f;
            ASSERT_EQ(captured[2 * f + 1], JackInputKit::sample(f, c.right_channel))
                << "frame " << f;
        }
    }
}

TEST_F(SoundCardInput, StopEmptiesTheQueueAndStartOpensAgain) {
    const int index = device_index("tarvio_stereo_in");
    SoundCardInputHandler handler(index, "tarvio_stereo_in", JackInputKit::kSampleRate, kBlock);
    ASSERT_TRUE(handler.start());
    EXPECT_TRUE(handler.start()) << "already running";
    ASSERT_TRUE(eventually([&] { return handler.buffered_frames() >= 3 * kBlock; }));
    auto status = handler.get_status();
    EXPECT_EQ(*status.find("is_running"), Value{true});
    EXPECT_EQ(*status.find("is_connected"), Value{true});
    EXPECT_GT(std::get<double>(*status.find("buffer_seconds")), 0.0);

    handler.stop();
    EXPECT_EQ(handler.buffered_frames(), 0u);
    EXPECT_EQ(handler.get_status(),
              (Record{{"device_id", std::int64_t{index}},
                      {"device_name", std::string("tarvio_stereo_in")},
                      {"is_running", false},
                      {"is_connected", false},
                      {"buffer_seconds", 0.0},
                      {"sample_rate", std::int64_t{JackInputKit::kSampleRate}}}));
    std::vector<float> out(kBlock * 2, 1.0f);
    EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
    EXPECT_EQ(out, std::vector<float>(kBlock * 2, 0.0f)) << "silence when stopped";

    ASSERT_TRUE(handler.start());
    const auto captured = capture(handler, 2);
    // The new stream reads the device from its start again, after a new prefill.
    for (std::size_t f = 0; f < captured.size() / 2; ++f) {
        ASSERT_EQ(captured[2 * f], JackInputKit::sample(f, 0)) << "frame " << f;
        ASSERT_EQ(captured[2 * f + 1], JackInputKit::sample(f, 1)) << "frame " << f;
    }
}

TEST_F(SoundCardInput, RefusesDevicesItCannotOpen) {
    struct Case {
        const char* name;
        int index;
        bool reports_error;
    };
    for (const Case& c : {Case{"output only", device_index("tarvio_out"), false},
                          Case{"no such device", 9999, true}}) {
        SCOPED_TRACE(c.name);
        SoundCardInputHandler handler(c.index, c.name, JackInputKit::kSampleRate, kBlock);
        std::vector<std::string> errors;
        handler.on_error = [&errors](const std::string& message) { errors.push_back(message); };
        EXPECT_FALSE(handler.start());
        EXPECT_FALSE(handler.is_running());
        EXPECT_EQ(errors.size(), c.reports_error ? 1u : 0u);
        if (c.reports_error) {
            EXPECT_EQ(errors.front(), "Invalid device");
        }
    }
    // A rate the device cannot run at is not resampled: opening fails.
    SoundCardInputHandler handler(device_index("tarvio_stereo_in"), "tarvio_stereo_in", 44100,
                                  kBlock);
    std::vector<std::string> errors;
    handler.on_error = [&errors](const std::string& message) { errors.push_back(message); };
    EXPECT_FALSE(handler.start());
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace tarvio
