// SoundCardInputHandler on real PortAudio devices: ALSA file-plugin capture
// devices under a JACK dummy server whose captured samples are known.
#include <gtest/gtest.h>

#include <portaudio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/engine/port_audio_session.h"
#include "audio/mixer/mixer.h"
#include "audio/sources/sound_card_input_handler.h"
#include "support/jack_kit.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::JackKit;

constexpr int kBlock = 2048;
constexpr std::size_t kDeviceFrames = JackKit::kSampleRate * 4;

// The sample the input devices capture for `frame` on `channel`: distinct
// for every frame and channel, exact in float32.
float sample(std::size_t frame, int channel) {
    // Values grow with frame and channel, and odd channels are negated: channel 1, frame 2 gives
    // -(2*3)/2097152. So the left and right samples of one frame never match.
    const float value =
        static_cast<float>((channel + 1) * static_cast<long>(frame + 1)) / 2097152.0f;
    return channel % 2 == 0 ? value : -value;
}

std::vector<float> device_content(int channels) {
    std::vector<float> samples;
    for (std::size_t f = 0; f < kDeviceFrames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(sample(f, c));
    return samples;
}

// What a broken driver delivers: the stereo content with NaN, +Inf and -Inf
// scattered over both channels.
bool hostile_at(std::size_t frame, int channel) {
    // Channel 0 is hit every 7th frame and channel 1 every 11th, both from frame 3. Frame 3 hits
    // both channels, frame 10 only channel 0, and frame 14 only channel 1.
    return frame % (channel == 0 ? 7 : 11) == 3;
}
float hostile_value(std::size_t frame) {
    constexpr float kValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity()};
    // Picks the value by frame: frame 3 gets NaN, frame 10 +Inf and frame 14 -Inf. Each kind
    // therefore shows up on both channels.
    return kValues[frame % 3];
}
std::vector<float> hostile_content() {
    std::vector<float> samples;
    for (std::size_t f = 0; f < kDeviceFrames; ++f)
        for (int c = 0; c < 2; ++c)
            samples.push_back(hostile_at(f, c) ? hostile_value(f) : sample(f, c));
    return samples;
}

// Polls `done` every 2 ms until it holds. It returns false once the deadline has passed, so
// callers can wrap it in EXPECT or ASSERT.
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
    // Builds the kit and writes each test input's samples once for all tests. A failed start is
    // kept in kit_error_ so that each test's SetUp reports it.
    static void SetUpTestSuite() {
        kit_ = new JackKit();
        kit_started_ = kit_->start(&kit_error_);
        if (kit_started_) {
            kit_->write_input("tarvio_in_mono", device_content(1));
            kit_->write_input("tarvio_in_stereo", device_content(2));
            kit_->write_input("tarvio_in_quad", device_content(4));
            kit_->write_input("tarvio_in_line", hostile_content());
        }
        session_ = new PortAudioSession();  // one device scan for the whole suite
    }
    // The session is deleted before the kit, the reverse of their creation.
    static void TearDownTestSuite() {
        delete session_;
        delete kit_;
    }
    // Every test needs both the running kit and a working PortAudio session; without either, it
    // stops here with the stored reason.
    void SetUp() override {
        ASSERT_TRUE(kit_started_) << kit_error_;
        ASSERT_TRUE(session_->ok()) << session_->error_text();
    }

    // PortAudio's index of the device called `name`, or -1.
    static int device_index(const std::string& name) {
        // A linear scan of PortAudio's device list; the first device with exactly this name wins.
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
            // This uses EXPECT because a helper that returns a value cannot use ASSERT. On a
            // timeout the loop still goes on reading whatever is queued.
            EXPECT_TRUE(eventually([&] { return handler.buffered_frames() >= kBlock; }));
            EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
            // Each pass adds kBlock interleaved stereo frames, so the result holds blocks * kBlock
            // * 2 floats.
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    static JackKit* kit_;
    static bool kit_started_;
    static std::string kit_error_;
    static PortAudioSession* session_;
};
// Static members shared by every test in the suite; SetUpTestSuite fills them in.
JackKit* SoundCardInput::kit_ = nullptr;
bool SoundCardInput::kit_started_ = false;
std::string SoundCardInput::kit_error_;
PortAudioSession* SoundCardInput::session_ = nullptr;

TEST_F(SoundCardInput, ListsCaptureDevicesOnly) {
    // Each of the kit's capture inputs must be listed with its channel count, its PortAudio index
    // as id, and ALSA as host API.
    const auto devices = SoundCardInputHandler::get_available_input_devices();
    struct Expected {
        const char* name;
        int channels;
    };
    for (const Expected& e : {Expected{"tarvio_in_mono", 1}, Expected{"tarvio_in_stereo", 2},
                              Expected{"tarvio_in_quad", 4}}) {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const InputDeviceInfo& d) { return d.name == e.name; });
        ASSERT_NE(it, devices.end()) << e.name;
        EXPECT_EQ(it->channels, e.channels) << e.name;
        EXPECT_EQ(it->id, device_index(e.name));
        EXPECT_EQ(it->hostapi_name, "ALSA");
    }
    // The output device is in PortAudio's list but must be left out of the input list. Every
    // listed device must have at least one channel.
    ASSERT_NE(device_index("tarvio_out1"), -1);
    for (const auto& d : devices) {
        EXPECT_NE(d.name, "tarvio_out1");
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
    for (const Case& c : {Case{"tarvio_in_mono", 1, 0, 0}, Case{"tarvio_in_stereo", 2, 0, 1},
                          Case{"tarvio_in_quad", 2, 0, 1}}) {
        SCOPED_TRACE(c.device);
        const int index = device_index(c.device);
        ASSERT_GE(index, 0);
        SoundCardInputHandler handler(index, c.device, JackKit::kSampleRate, kBlock);
        std::vector<std::string> errors;
        handler.on_error = [&errors](const std::string& message) { errors.push_back(message); };

        // Filled with 1.0 so that a call writing nothing would show. Before start the handler
        // still answers true and writes silence.
        std::vector<float> out(kBlock * 2, 1.0f);
        EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
        EXPECT_EQ(out, std::vector<float>(kBlock * 2, 0.0f)) << "silence before start";

        // Mono opens one channel and quad only two. The case's left and right channels say which
        // device channel each output side must match.
        ASSERT_TRUE(handler.start());
        EXPECT_EQ(handler.input_channels(), c.opened_channels);
        const auto captured = capture(handler, 8);
        handler.stop();
        EXPECT_TRUE(errors.empty());

        // Output frame f must equal device frame f, so capture must begin at the device's first
        // frame and drop or repeat nothing.
        for (std::size_t f = 0; f < captured.size() / 2; ++f) {
            ASSERT_EQ(captured[2 * f], sample(f, c.left_channel)) << "frame " << f;
            ASSERT_EQ(captured[2 * f + 1], sample(f, c.right_channel)) << "frame " << f;
        }
    }
}

// Samples that are not numbers are captured as silence; every other sample
// comes through exactly.
TEST_F(SoundCardInput, SamplesThatAreNotNumbersArriveAsSilence) {
    const int index = device_index("tarvio_in_line");
    ASSERT_GE(index, 0);
    SoundCardInputHandler handler(index, "tarvio_in_line", JackKit::kSampleRate, kBlock);
    ASSERT_TRUE(handler.start());
    const auto captured = capture(handler, 6);
    handler.stop();

    // Counts the replaced samples to show the capture actually met the bad values.
    std::size_t silenced = 0;
    for (std::size_t f = 0; f < captured.size() / 2; ++f) {
        for (int c = 0; c < 2; ++c) {
            const float expected = hostile_at(f, c) ? 0.0f : sample(f, c);
            silenced += hostile_at(f, c) ? 1 : 0;
            ASSERT_EQ(captured[2 * f + c], expected) << "frame " << f << " channel " << c;
        }
    }
    // Six blocks are 12288 frames, holding 1755 hostile frames on channel 0 and 1117 on channel 1,
    // 2872 in all. The bound fails only if far fewer frames came back.
    EXPECT_GT(silenced, 2000u);
}

TEST_F(SoundCardInput, StopEmptiesTheQueueAndStartOpensAgain) {
    const int index = device_index("tarvio_in_stereo");
    SoundCardInputHandler handler(index, "tarvio_in_stereo", JackKit::kSampleRate, kBlock);
    ASSERT_TRUE(handler.start());
    EXPECT_TRUE(handler.start()) << "already running";
    // Waits for three queued blocks so the status reflects a running stream with a buffer length
    // above zero.
    ASSERT_TRUE(eventually([&] { return handler.buffered_frames() >= 3 * kBlock; }));
    auto status = handler.get_status();
    EXPECT_EQ(*status.find("is_running"), Value{true});
    EXPECT_EQ(*status.find("is_connected"), Value{true});
    EXPECT_GT(std::get<double>(*status.find("buffer_seconds")), 0.0);

    // Stop must empty the queue and reset the status: both flags false and buffer_seconds 0, while
    // device id, name and rate stay.
    handler.stop();
    EXPECT_EQ(handler.buffered_frames(), 0u);
    EXPECT_EQ(handler.get_status(), (Record{{"device_id", std::int64_t{index}},
                                            {"device_name", std::string("tarvio_in_stereo")},
                                            {"is_running", false},
                                            {"is_connected", false},
                                            {"buffer_seconds", 0.0},
                                            {"sample_rate", std::int64_t{JackKit::kSampleRate}}}));
    std::vector<float> out(kBlock * 2, 1.0f);
    EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
    EXPECT_EQ(out, std::vector<float>(kBlock * 2, 0.0f)) << "silence when stopped";

    // A stopped handler must be able to open a new stream.
    ASSERT_TRUE(handler.start());
    const auto captured = capture(handler, 2);
    // The new stream reads the device from its start again, after a new prefill.
    for (std::size_t f = 0; f < captured.size() / 2; ++f) {
        ASSERT_EQ(captured[2 * f], sample(f, 0)) << "frame " << f;
        ASSERT_EQ(captured[2 * f + 1], sample(f, 1)) << "frame " << f;
    }
}

TEST_F(SoundCardInput, RefusesDevicesItCannotOpen) {
    struct Case {
        const char* name;
        int index;
        bool reports_error;
    };
    // The output-only device fails to open without calling on_error. Only the index beyond the
    // device list reports an error, with the text "Invalid device".
    for (const Case& c : {Case{"output only", device_index("tarvio_out1"), false},
                          Case{"no such device", 9999, true}}) {
        SCOPED_TRACE(c.name);
        SoundCardInputHandler handler(c.index, c.name, JackKit::kSampleRate, kBlock);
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
    SoundCardInputHandler handler(device_index("tarvio_in_stereo"), "tarvio_in_stereo", 44100,
                                  kBlock);
    std::vector<std::string> errors;
    handler.on_error = [&errors](const std::string& message) { errors.push_back(message); };
    EXPECT_FALSE(handler.start());
    // Unlike the output-only device, a rate the device refuses is reported through on_error, once.
    EXPECT_EQ(errors.size(), 1u);
}

// A deck loaded with an input plays exactly what the input captures (solo
// mode at full master volume: the block goes through unchanged).
TEST_F(SoundCardInput, DeckPlaysWhatTheInputCaptures) {
    // The engine renders kBlock frames per call at the kit's rate, so each mixer callback below
    // consumes exactly one captured block.
    test::OfflineEngine engine(kBlock, JackKit::kSampleRate);
    Mixer mixer(engine, 2);
    mixer.set_mode("solo");
    mixer.set_master_volume(1.0);
    Deck& deck = *mixer.get_deck(0);
    const int index = device_index("tarvio_in_stereo");
    // Loading an input gives the deck a SoundCardInputHandler, and its file path is the device
    // name after "[Input] ".
    ASSERT_TRUE(deck.load_soundcard_input(index, "tarvio_in_stereo"));
    EXPECT_EQ(deck.state(), Deck::State::loaded);
    EXPECT_EQ(deck.file_path(), "[Input] tarvio_in_stereo");
    auto handler = std::dynamic_pointer_cast<SoundCardInputHandler>(deck.stream_handler());
    ASSERT_NE(handler, nullptr);
    // The handler's block size matches the engine's kBlock.
    EXPECT_EQ(handler->buffer_size(), kBlock);
    ASSERT_TRUE(deck.play());

    std::vector<float> block(kBlock * 2);
    for (std::size_t b = 0; b < 4; ++b) {
        // Waiting for a full block before each callback keeps the deck from rendering an underrun.
        // So output block b holds device frames from b*kBlock on; for example, b = 1, i = 0 is
        // device frame 2048.
        ASSERT_TRUE(eventually([&] { return handler->buffered_frames() >= kBlock; }));
        mixer._audio_callback(block.data(), kBlock, nullptr, 0);
        for (std::size_t i = 0; i < kBlock; ++i) {
            const std::size_t f = b * kBlock + i;
            ASSERT_EQ(block[2 * i], sample(f, 0)) << "frame " << f;
            ASSERT_EQ(block[2 * i + 1], sample(f, 1)) << "frame " << f;
        }
    }

    // A failed load leaves the deck in the error state and drops the handler it had before.
    EXPECT_FALSE(deck.load_soundcard_input(device_index("tarvio_out1"), "tarvio_out1"));
    EXPECT_EQ(deck.state(), Deck::State::error);
    EXPECT_EQ(deck.stream_handler(), nullptr);
}

}  // namespace
}  // namespace tarvio
