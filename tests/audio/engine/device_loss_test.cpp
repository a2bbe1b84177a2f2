// The master output when its sound device goes away, on real devices: the
// JACK test kit's server is killed while the engine plays a tone on
// tarvio_out1. The loss is reported once, the virtual output keeps the
// render function going, the engine moves to the backup device
// (tarvio_out2) when the server is back but the main device cannot be
// opened, returns to the main device only when asked, and stopping a
// stream whose server is gone returns.
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/engine/audio_engine.h"
#include "audio/engine/port_audio_session.h"
#include "audio/realtime/monotonic_seconds.h"
#include "support/jack_kit.h"
#include "support/output_notice_log.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using test::JackKit;
using test::wait_until;

constexpr int kRate = JackKit::kSampleRate;
constexpr int kBlock = 2048;

/// A 1 kHz tone at half scale, continuous across blocks, with the time of
/// every call kept (preallocated: nothing allocates on the render thread).
class ToneRenderer {
  public:
    void render(float* out, unsigned long frames) {
        for (unsigned long i = 0; i < frames; ++i) {
            const float v = 0.5f * static_cast<float>(std::sin(phase_));
            phase_ += 2.0 * M_PI * 1000.0 / kRate;
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        const auto n = calls_.fetch_add(1);
        if (n < times_.size())
            times_[n] = monotonic_seconds();
    }
    RenderFunction function() {
        return [this](float* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags) { render(out, frames); };
    }
    std::size_t calls() const { return calls_.load(); }
    /// The longest time between two calls so far.
    double longest_gap() const {
        const auto n = std::min<std::size_t>(calls_.load(), times_.size());
        double gap = 0.0;
        for (std::size_t i = 1; i < n; ++i)
            gap = std::max(gap, times_[i] - times_[i - 1]);
        return gap;
    }

  private:
    double phase_ = 0.0;
    std::atomic<std::size_t> calls_{0};
    std::array<double, 1 << 14> times_{};
};

/// Loud samples (the tone) in a device's file.
std::size_t loud_samples(const JackKit& kit, const std::string& device) {
    std::size_t loud = 0;
    for (float v : kit.read_output(device))
        loud += std::fabs(v) > 0.25f ? 1 : 0;
    return loud;
}

TEST(DeviceLoss, TheShowGoesOnOnTheBackupAndReturnsOnlyWhenAsked) {
    JackKit kit;
    std::string error;
    ASSERT_TRUE(kit.start(&error)) << error;
    const std::string main_file = kit.output_file("tarvio_out1").string();
    auto session = std::make_unique<PortAudioSession>();
    ASSERT_TRUE(session->ok());

    ToneRenderer tone;
    test::OutputNoticeLog notices;
    {
        AudioEngine engine(kBlock, kRate, Value{std::string("tarvio_out1")});
        engine.set_backup_device(Value{std::string("tarvio_out2")});
        engine.set_output_notice_handler(notices.handler());
        engine.start_stream(tone.function());
        ASSERT_TRUE(wait_until([&] { return loud_samples(kit, "tarvio_out1") > kRate; }, 20s));
        EXPECT_TRUE(engine.playing_main_device());

        // The server dies: one notice, and the tone goes on being rendered.
        kit.kill_server();
        ASSERT_TRUE(wait_until([&] { return !notices.texts().empty(); }, 20s));
        EXPECT_EQ(notices.texts(), (std::vector<std::string>{"lost tarvio_out1"}));
        EXPECT_TRUE(engine.on_standby());
        EXPECT_TRUE(engine.is_running());
        EXPECT_FALSE(engine.playing_main_device());
        const auto calls_at_loss = tone.calls();
        ASSERT_TRUE(wait_until([&] { return tone.calls() > calls_at_loss + 20; }, 20s));

        // The server comes back, but the main device's file cannot be made
        // (as if that card were unplugged): the backup plays.
        setenv("TARVIO_OUT1_FILE", "/nonexistent-tarvio-folder/out1.raw", 1);
        std::this_thread::sleep_for(3s);  // longer than a lost block's worth
        ASSERT_TRUE(kit.restart_server(&error)) << error;
        ASSERT_TRUE(wait_until([&] { return notices.texts().size() >= 2; }, 30s));
        EXPECT_EQ(notices.texts().at(1), "now_on tarvio_out2");
        EXPECT_FALSE(engine.on_standby());
        EXPECT_FALSE(engine.playing_main_device());
        ASSERT_TRUE(wait_until([&] { return loud_samples(kit, "tarvio_out2") > kRate; }, 20s));
        // Rendering never paused much longer than the loss took to notice.
        EXPECT_LT(tone.longest_gap(), 3.0);

        // Never back by itself; back when asked, once the card is there.
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(notices.texts().size(), 2u);
        engine.request_return_to_main_device();
        ASSERT_TRUE(wait_until([&] { return notices.texts().size() >= 3; }, 20s));
        EXPECT_EQ(notices.texts().at(2), "return_failed tarvio_out1");
        setenv("TARVIO_OUT1_FILE", main_file.c_str(), 1);
        engine.request_return_to_main_device();
        ASSERT_TRUE(wait_until([&] { return notices.texts().size() >= 4; }, 20s));
        EXPECT_EQ(notices.texts().at(3), "now_on tarvio_out1 [main]");
        EXPECT_TRUE(engine.playing_main_device());
        ASSERT_TRUE(wait_until([&] { return loud_samples(kit, "tarvio_out1") > kRate; }, 20s));

        // A stream whose server is gone, not yet noticed, still stops: the
        // test's time-out would catch a stop that waits for good.
        engine.stall_limit = std::chrono::milliseconds(60000);  // not noticed in time
        kit.kill_server();
        std::this_thread::sleep_for(500ms);
        engine.stop_stream();
        EXPECT_FALSE(engine.is_running());
        engine.set_output_notice_handler(nullptr);
    }
    EXPECT_EQ(notices.texts().size(), 4u);
}

}  // namespace
}  // namespace tarvio
