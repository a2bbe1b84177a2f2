// Sound-card inputs whose sound server dies: the JACK test kit's server is
// killed while an input captures. Stopping the input, unloading its deck and
// destroying the handler all come back (PortAudio's own stop would wait for
// good), and what the render thread reads stays silence. Killing the server
// leaves PortAudio unusable for the rest of the process: a binary of its own.
#include <gtest/gtest.h>

#include <portaudio.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/engine/port_audio_session.h"
#include "audio/mixer/mixer.h"
#include "audio/sources/sound_card_input_handler.h"
#include "support/jack_kit.h"
#include "support/log_capture.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using test::JackKit;
using test::LogCapture;
using test::wait_until;

constexpr int kBlock = 2048;
const std::vector<float> kSilence(kBlock * 2, 0.0f);

int device_index(const std::string& name) {
    for (int i = 0; i < Pa_GetDeviceCount(); ++i)
        if (name == Pa_GetDeviceInfo(i)->name)
            return i;
    return -1;
}

// Runs `action`, prints how long it took (a figure for the reader, not a
// check: the machines are shared).
template <typename Action>
void timed(const char* what, Action action) {
    const auto begin = std::chrono::steady_clock::now();
    action();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    std::cout << what << " took " << took.count() << " ms\n";
}

// Each case kills the server and starts it again under the same name; the
// device list stays the one PortAudio read first.
class SoundCardInputLoss : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        kit_ = new JackKit();
        kit_started_ = kit_->start(&kit_error_);
        session_ = new PortAudioSession();
    }
    static void TearDownTestSuite() {
        delete session_;
        delete kit_;
    }
    void SetUp() override {
        ASSERT_TRUE(kit_started_) << kit_error_;
        ASSERT_TRUE(session_->ok()) << session_->error_text();
        ASSERT_TRUE(kit_->restart_server(&kit_error_)) << kit_error_;
        index_ = device_index("tarvio_in_stereo");
        ASSERT_GE(index_, 0);
    }

    // Kills the server once the input has captured a block.
    static void kill_while_capturing(SoundCardInputHandler& handler) {
        ASSERT_TRUE(wait_until([&] { return handler.buffered_frames() > 0; }, 10s));
        kit_->kill_server();
    }

    static JackKit* kit_;
    static bool kit_started_;
    static std::string kit_error_;
    static PortAudioSession* session_;
    int index_ = -1;
};
JackKit* SoundCardInputLoss::kit_ = nullptr;
bool SoundCardInputLoss::kit_started_ = false;
std::string SoundCardInputLoss::kit_error_;
PortAudioSession* SoundCardInputLoss::session_ = nullptr;

// Stopped right after the kill, the stream is aborted and waited for at
// most the limit (PortAudio's abort may or may not come back then).
// Stopped after it has been silent for a while, it is left behind without
// waiting. Either way the handler is stopped, empty and silent.
TEST_F(SoundCardInputLoss, StopComesBackWhenTheServerDies) {
    struct Case {
        const char* name;
        std::chrono::milliseconds silent_before_stop;
        int left_behind_lines;  // "stopped delivering audio" in the input's log
    };
    for (const Case& c : {Case{"stopped at once", 0ms, 0},
                          Case{"stopped after the stream fell silent", 1500ms, 1}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(kit_->restart_server(&kit_error_)) << kit_error_;
        LogCapture input_log("soundcard_input");
        SoundCardInputHandler handler(index_, "tarvio_in_stereo", JackKit::kSampleRate, kBlock);
        ASSERT_TRUE(handler.start());
        kill_while_capturing(handler);
        std::this_thread::sleep_for(c.silent_before_stop);

        timed(c.name, [&] { handler.stop(); });
        EXPECT_FALSE(handler.is_running());
        EXPECT_EQ(handler.buffered_frames(), 0u);
        std::vector<float> out(kBlock * 2, 1.0f);
        EXPECT_TRUE(handler.get_audio_data(out.data(), kBlock));
        EXPECT_EQ(out, kSilence);
        EXPECT_EQ(input_log.count_containing("stopped delivering audio"), c.left_behind_lines);
    }
}

// A deck playing an input whose server died unloads, the mixer goes on
// rendering, and the handler (kept by the test past the unload) goes away
// without waiting either.
TEST_F(SoundCardInputLoss, DeckUnloadsAndTheMixerGoesOn) {
    test::OfflineEngine engine(kBlock, JackKit::kSampleRate);
    Mixer mixer(engine, 2);
    mixer.set_mode("solo");
    Deck& deck = *mixer.get_deck(0);
    ASSERT_TRUE(deck.load_soundcard_input(index_, "tarvio_in_stereo"));
    auto handler = std::dynamic_pointer_cast<SoundCardInputHandler>(deck.stream_handler());
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(deck.play());
    kill_while_capturing(*handler);

    std::vector<float> block(kBlock * 2);
    mixer._audio_callback(block.data(), kBlock, nullptr, 0);
    timed("deck unload", [&] { deck.unload(); });
    EXPECT_EQ(deck.stream_handler(), nullptr);
    mixer._audio_callback(block.data(), kBlock, nullptr, 0);
    EXPECT_EQ(block, kSilence);
    timed("handler destruction", [&] { handler.reset(); });
}

}  // namespace
}  // namespace tarvio
