// The engine on real PortAudio devices: a private JACK dummy server under
// ALSA file-plugin devices (tests/support/jack_kit.h), so every sample a
// device plays can be read back from its file.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "audio/engine/audio_engine.h"
#include "audio/engine/output_device_worker.h"
#include "audio/engine/port_audio_session.h"
#include "support/jack_kit.h"
#include "support/log_capture.h"
#include "support/output_notice_log.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using test::JackKit;
using test::LogCapture;
using test::OutputNoticeLog;
using test::wait_until;

/// Starts the devices before PortAudio is first used, and keeps one
/// PortAudio session for the whole binary (each engine then joins it).
class JackEnvironment : public testing::Environment {
  public:
    // ASSERT in SetUp only ends SetUp early; a kit that fails to start shows up as this failure.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(kit.start(&error)) << error;
        // The session is made only after the kit has started.
        session = std::make_unique<PortAudioSession>();
        ASSERT_TRUE(session->ok()) << session->error_text();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: PortAudio is closed while the JACK server
        // still exists.
        session.reset();
        kit.stop();
    }
    JackKit kit;
    std::unique_ptr<PortAudioSession> session;
};

// Registered during static initialisation, before main runs the tests. Google Test owns the
// environment, and tests reach the kit through this pointer to read device files.
JackEnvironment* jack =
    static_cast<JackEnvironment*>(testing::AddGlobalTestEnvironment(new JackEnvironment));

/// Drops the leading zeros PortAudio writes while it primes the device.
std::vector<float> after_priming(const std::vector<float>& samples) {
    // Everything up to the first nonzero sample is dropped, so an all-zero file yields an empty
    // vector. A rendered signal that started with exact zeros would lose them too.
    auto first = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0.0f; });
    return std::vector<float>(first, samples.end());
}

TEST(Devices, ListsOutputDevicesOnly) {
    AudioEngine engine(2048, 48000);
    auto devices = engine.get_available_devices();
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back(d.name);
    // Only output devices are listed, in the kit's order. The input devices never appear.
    EXPECT_EQ(names, (std::vector<std::string>{"tarvio_out1", "tarvio_out2", "tarvio_out3",
                                               "tarvio_out_mono", "default", "system"}));
    ASSERT_FALSE(devices.empty());
    EXPECT_EQ(devices[0].index, 0);
    // The display name adds the host API in parentheses to the device name.
    EXPECT_EQ(devices[0].display_name, "tarvio_out1 (ALSA)");
    EXPECT_EQ(devices[0].channels, 2);
    EXPECT_EQ(devices[0].sample_rate, 48000.0);
}

TEST(Devices, ValidationFallsBackToTheDefaultWithAWarning) {
    // Checks the kit's layout first, so a changed kit fails here rather than in the cases below.
    ASSERT_EQ(JackKit::devices()[7].output_channels, 0);  // index 7 is input-only
    AudioEngine engine(2048, 48000);
    struct Case {
        Value device;
        DeviceChoice expected;
        std::string warning;
    } cases[] = {
        {Value{std::string("7")}, DeviceChoice::system_default(),
         "Device 7 has no output channels, using default"},
        {Value{std::int64_t{7}}, DeviceChoice::system_default(),
         "Device 7 has no output channels, using default"},
        {Value{std::string("42")}, DeviceChoice::system_default(),
         "Device index 42 out of range, using default"},
        {Value{std::string("99999999999999999999")}, DeviceChoice::system_default(),
         "Device index 99999999999999999999 out of range, using default"},
        {Value{std::string("tarvio_in_mono")}, DeviceChoice::system_default(),
         "Device 'tarvio_in_mono' not found, using default"},
        {Value{std::string("1")}, DeviceChoice::device(1), ""},
        {Value{std::string("tarvio_out3")}, DeviceChoice::device(2), ""},
        {Value{std::string(" 1")}, DeviceChoice::system_default(),  // not digits only: a name
         "Device ' 1' not found, using default"},
    };
    for (const auto& c : cases) {
        // A fresh capture per case, so each case sees only its own warnings.
        LogCapture log("audio_engine");
        EXPECT_EQ(engine._validate_device(c.device), c.expected);
        auto warnings = log.texts("WARNING");
        if (c.warning.empty()) {
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        }
    }
    // The constructor validates the stored device as well, so the input-only index 7 becomes the
    // default.
    AudioEngine stored_seven(2048, 48000, Value{std::string("7")});
    EXPECT_TRUE(stored_seven.device().is_default());

    // The backup device is checked when it is first asked for, not when set.
    LogCapture log("audio_engine");
    engine.set_backup_device(Value{std::string("tarvio_in_mono")});
    EXPECT_TRUE(log.texts("WARNING").empty());
    EXPECT_EQ(engine.backup_device(), DeviceChoice::system_default());
    // The second call adds no warning: the check and its warning happen only once per setting.
    EXPECT_EQ(engine.backup_device(), DeviceChoice::system_default());
    EXPECT_EQ(log.texts("WARNING"),
              std::vector<std::string>{"Device 'tarvio_in_mono' not found, using default"});
    engine.set_backup_device(Value{std::string("tarvio_out3")});
    EXPECT_EQ(engine.backup_device(), DeviceChoice::device(2));
    // The string "null" means no backup at all.
    engine.set_backup_device(Value{std::string("null")});
    EXPECT_EQ(engine.backup_device(), std::nullopt);
}

/// A render function that plays a ramp naming every frame and keeps what
/// it rendered.
struct RampRenderer {
    // Room for 20 s of stereo at 48000 Hz. Frames beyond that are still played but are not kept.
    std::vector<float> rendered = std::vector<float>(48000 * 20 * 2);
    std::atomic<std::size_t> frames{0};
    RenderFunction function() {
        return [this](float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags) {
            std::size_t start = frames.load();
            for (unsigned long i = 0; i < n; ++i) {
                // Values run from 1/1048576 up to 1000000/1048576. They are never zero, so
                // after_priming cannot trim real audio. Their numerators stay below 2^24, so each
                // value is exact in float and exact comparison works.
                float v = static_cast<float>((start + i) % 1000000 + 1) / 1048576.0f;
                out[2 * i] = v;
                out[2 * i + 1] = -v;
                if (2 * (start + i) + 1 < rendered.size()) {
                    rendered[2 * (start + i)] = v;
                    rendered[2 * (start + i) + 1] = -v;
                }
            }
            // The count is stored only after the whole block is written, so readers never see
            // frames that are not yet in rendered.
            frames = start + n;
        };
    }
    void wait_for_blocks(std::size_t blocks, std::size_t block_frames) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        // Polls every 5 ms and gives up silently after 10 s. The callers' later checks catch a
        // stream that stalled.
        while (frames.load() < blocks * block_frames && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }
};

TEST(Devices, TheDeviceReceivesExactlyTheRenderedBlocks) {
    AudioEngine engine(2048, 48000, Value{std::string("tarvio_out1")});
    RampRenderer ramp;
    engine.start_stream(ramp.function());
    EXPECT_TRUE(engine.is_running());
    ramp.wait_for_blocks(12, 2048);
    engine.stop_stream();
    EXPECT_FALSE(engine.is_running());
    auto played = after_priming(jack->kit.read_output("tarvio_out1"));
    // At least 8 stereo blocks of 2048 frames must have reached the file, but no more than were
    // rendered.
    ASSERT_GE(played.size(), 8u * 2048 * 2);
    ASSERT_LE(played.size(), ramp.frames.load() * 2);
    // Played samples must match the rendered ramp from its first frame, so no block was lost,
    // repeated, reordered or altered.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), ramp.rendered.begin()));
}

TEST(Devices, AnUnusableDeviceIsRetriedOnTheDefault) {
    // A mono device passes validation (it has an output) but cannot play stereo.
    AudioEngine engine(2048, 48000, Value{std::string("tarvio_out_mono")});
    // The mono device is index 8 in the kit.
    ASSERT_EQ(engine.device(), DeviceChoice::device(8));
    LogCapture log("audio_engine");
    RampRenderer ramp;
    engine.start_stream(ramp.function());
    ramp.wait_for_blocks(4, 2048);
    engine.stop_stream();
    EXPECT_EQ(engine.device(), DeviceChoice::device(8));  // keeps the failed choice
    auto warnings = log.texts("WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 tests that the warning starts with this prefix.
    EXPECT_EQ(warnings[0].rfind("Error starting audio stream on device 8: ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("trying default device"), std::string::npos);
    EXPECT_FALSE(after_priming(jack->kit.read_output("default")).empty());

    log.clear();
    // Passing false turns off the retry on the default device, so the failure reaches the caller
    // as AudioStreamError.
    EXPECT_THROW(engine.start_stream(ramp.function(), false), AudioStreamError);
    EXPECT_FALSE(engine.is_running());
    auto errors = log.texts("ERROR");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Error starting audio stream: ", 0), 0u);
}

TEST(Devices, ABackgroundStartReturnsAtOnceAndPlaysFromTheMomentTheDeviceOpens) {
    AudioEngine engine(2048, 48000, Value{std::string("tarvio_out1")});
    OutputNoticeLog notices;
    engine.set_output_notice_handler(notices.handler());
    RampRenderer ramp;
    engine.open_next_start_in_background();
    engine.start_stream(ramp.function());
    // The start returns at once, yet the engine already counts as running while the device opens.
    EXPECT_TRUE(engine.is_running());
    ramp.wait_for_blocks(12, 2048);
    EXPECT_EQ(engine.device_rate(), 48000);
    EXPECT_TRUE(engine.playing_main_device());
    EXPECT_FALSE(engine.opening_device());
    engine.stop_stream();
    // Nothing was rendered before the device asked: it got every block.
    auto played = after_priming(jack->kit.read_output("tarvio_out1"));
    ASSERT_GE(played.size(), 8u * 2048 * 2);
    // Rendering begins only when the device first asks for audio, so the file still starts at
    // frame 0 of the ramp.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), ramp.rendered.begin()));
    EXPECT_TRUE(notices.texts().empty());
}

TEST(Devices, AStopOrTheEndWhileTheDeviceOpensEndsTheStartForGood) {
    // Runs once ending the start with stop_stream and once by destroying the engine.
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "engine destroyed" : "output stopped");
        RampRenderer ramp;
        {
            AudioEngine engine(2048, 48000, Value{std::string("tarvio_out2")});
            engine.open_next_start_in_background();
            engine.start_stream(ramp.function());
            if (!destroy) {
                engine.stop_stream();
                EXPECT_FALSE(engine.is_running());
                // A stopped start reports a device rate of 0.
                EXPECT_EQ(engine.device_rate(), 0);
            }
        }
        const std::size_t frames = ramp.frames.load();
        std::this_thread::sleep_for(300ms);
        // If a background open finished after the end and started rendering, the frame count would
        // keep rising during the 300 ms wait.
        EXPECT_EQ(ramp.frames.load(), frames) << "rendered after the end";
    }
}

/// A 1 kHz sine at `rate`, the same on both channels.
struct SineRenderer {
    explicit SineRenderer(int rate) : rate(rate) {}
    int rate;
    std::atomic<std::size_t> frames{0};
    RenderFunction function() {
        return [this](float* out, unsigned long n, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags) {
            const std::size_t start = frames.load();
            for (unsigned long i = 0; i < n; ++i) {
                // The phase comes from the absolute frame count, so the tone stays continuous
                // across blocks.
                const double t = static_cast<double>(start + i) / rate;
                out[2 * i] = out[2 * i + 1] =
                    static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
            }
            frames = start + n;
        };
    }
};

/// The frequency of the left channel of interleaved stereo at `rate`, from
/// its upward zero crossings.
double frequency_of(const std::vector<float>& samples, int rate) {
    std::size_t crossings = 0, first = 0, last = 0;
    // Steps two samples at a time, so only left-channel samples are read.
    for (std::size_t i = 2; i < samples.size(); i += 2) {
        if (samples[i - 2] < 0.0f && samples[i] >= 0.0f) {
            if (crossings++ == 0)
                first = i / 2;
            last = i / 2;
        }
    }
    if (crossings < 2)
        return 0.0;
    // The number of cycles between the first and last crossing, divided by the time they span. A 1
    // kHz tone at 48000 Hz crosses every 48 frames; 100 crossings give 99·48000 / (99·48) = 1000.
    // Fewer than two crossings give 0.
    return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

TEST(Devices, ADeviceThatRefusesTheRatePlaysAtItsOwnRateBehindAConverter) {
    // The kit's devices take 48000 Hz only.
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background ? "opened in the background" : "opened at once");
        // The engine asks for 44100 Hz from a device that takes only 48000 Hz.
        AudioEngine engine(2048, 44100, Value{std::string("tarvio_out3")});
        LogCapture log("audio_engine");
        SineRenderer sine(44100);
        if (background)
            engine.open_next_start_in_background();
        engine.start_stream(sine.function());
        OutputNoticeLog notices;  // set after the start: it still hears the start's notice
        engine.set_output_notice_handler(notices.handler());
        ASSERT_TRUE(wait_until([&] { return sine.frames.load() >= 44100u; }, 10s));
        EXPECT_EQ(engine.device_rate(), 48000);
        engine.stop_stream();
        // The engine keeps its own rate; only the device side runs at 48000 Hz.
        EXPECT_EQ(engine.sample_rate, 44100);
        EXPECT_EQ(notices.texts(),
                  std::vector<std::string>{"own_rate tarvio_out3 44100 Hz on 48000 Hz"});
        EXPECT_EQ(log.count_containing(
                      "Output device does not take 44100 Hz; using its own rate of 48000 Hz"),
                  1);
        auto played = after_priming(jack->kit.read_output("tarvio_out3"));
        // At least 24000 stereo frames, half a second at the device's rate.
        ASSERT_GE(played.size(), 2u * 24000);
        // Half a second in, the tone is still 1 kHz at the device's rate.
        const std::vector<float> settled(played.begin() + 2 * 4096, played.end());
        EXPECT_NEAR(frequency_of(settled, 48000), 1000.0, 2.0);
        const auto peak = std::max_element(settled.begin(), settled.end());
        // A peak near 0.5 shows the conversion kept the tone's amplitude.
        EXPECT_NEAR(*peak, 0.5f, 0.02f);

        // Another start on the same device (leaving multiroom mode) says nothing new.
        engine.start_stream(sine.function());
        EXPECT_EQ(engine.device_rate(), 48000);
        engine.stop_stream();
        // The notice count stays at one.
        EXPECT_EQ(notices.texts().size(), 1u);
    }
}

TEST(Devices, WhenNoDeviceOpensAtTheStartTheVirtualOutputRunsUntilADeviceIsFound) {
    // The mono device cannot play stereo, and without the retry nothing
    // else is tried at the start; the watchdog then finds the default device.
    AudioEngine engine(2048, 48000, Value{std::string("tarvio_out_mono")});
    LogCapture log("audio_engine");
    RampRenderer ramp;
    engine.open_next_start_in_background();
    // false disables the retry on the default device, so the start itself fails and the virtual
    // output takes over.
    engine.start_stream(ramp.function(), false);
    OutputNoticeLog notices;
    engine.set_output_notice_handler(notices.handler());
    ASSERT_TRUE(wait_until([&] { return notices.texts().size() >= 2; }, 20s));
    EXPECT_EQ(notices.texts(),
              (std::vector<std::string>{"unavailable tarvio_out_mono", "now_on default"}));
    // The start's failure is logged exactly once, although the device is then found in the
    // background.
    EXPECT_EQ(log.count_containing("Error starting audio stream: "), 1);
    EXPECT_TRUE(engine.is_running());
    EXPECT_FALSE(engine.on_standby());
    EXPECT_EQ(engine.device_rate(), 48000);
    EXPECT_FALSE(engine.playing_main_device());
    // Rendering went on throughout, and goes on on the device.
    const std::size_t frames = ramp.frames.load();
    // Waits for three blocks beyond those already rendered, which proves rendering continues on
    // the found device.
    ramp.wait_for_blocks(frames / 2048 + 3, 2048);
    EXPECT_GE(ramp.frames.load(), frames + 3 * 2048);
    engine.stop_stream();
    EXPECT_FALSE(after_priming(jack->kit.read_output("default")).empty());
}

TEST(Devices, SetDeviceMovesARunningOutput) {
    AudioEngine engine(2048, 48000, Value{std::string("tarvio_out1")});
    RampRenderer ramp;
    engine.start_stream(ramp.function());
    ramp.wait_for_blocks(3, 2048);
    // Moving a running output takes a render function because the stream is restarted on the new
    // device.
    EXPECT_TRUE(engine.set_device(Value{std::string("tarvio_out2")}, ramp.function()));
    EXPECT_EQ(engine.device(), DeviceChoice::device(1));
    std::size_t at_switch = ramp.frames.load();
    ramp.wait_for_blocks(at_switch / 2048 + 6, 2048);
    engine.stop_stream();
    // At least two stereo blocks reached the new device after the move.
    EXPECT_GE(after_priming(jack->kit.read_output("tarvio_out2")).size(), 2u * 2048 * 2);
    // A stopped output only changes the choice.
    EXPECT_TRUE(engine.set_device(Value{std::string("null")}, ramp.function()));
    EXPECT_FALSE(engine.is_running());
    EXPECT_TRUE(engine.is_null_output_device());
}

TEST(Devices, AWorkerWithAFullQueueDropsItsOldestBlocks) {
    AudioEngine engine(1024, 48000);
    auto worker = engine.create_output_worker(DeviceChoice::device(1));
    std::vector<float> block(1024 * 2);
    // A block submitted before start is discarded and is not queued.
    worker->submit(block.data(), 1024);  // not started: dropped
    EXPECT_EQ(worker->get_queued_blocks(), 0u);
    worker->start();
    // Block k holds the value (k + 1) / 64 everywhere.
    for (int k = 0; k < 40; ++k) {
        // (k + 1) / 64 is exact in float, so played[i] × 64 - 1 recovers k exactly.
        std::fill(block.begin(), block.end(), static_cast<float>(k + 1) / 64.0f);
        worker->submit(block.data(), 1024);
    }
    // 40 blocks arrive far faster than the device plays them. The queue stays at most 32 blocks,
    // so at least 6 blocks must go.
    EXPECT_LE(worker->get_queued_blocks(), 32u);
    EXPECT_GE(worker->dropped_blocks(), 6u);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (worker->get_queued_blocks() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Leaves time for the last dequeued block to be written before the worker stops.
    std::this_thread::sleep_for(100ms);
    worker->stop();
    EXPECT_FALSE(worker->is_running());
    // What the device played: whole blocks, oldest first, the newest last.
    auto played = after_priming(jack->kit.read_output("tarvio_out2"));
    std::vector<int> ids;
    // Reads one 2048-sample stereo block at a time and stops at the first zero, where playback
    // ended.
    for (std::size_t i = 0; i + 2048 <= played.size() && played[i] != 0.0f; i += 2048) {
        // Each played block must be uniform, so blocks are played whole and never mixed.
        ASSERT_TRUE(std::all_of(played.begin() + i, played.begin() + i + 2048,
                                [&](float v) { return v == played[i]; }));
        ids.push_back(static_cast<int>(played[i] * 64.0f) - 1);
    }
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 39);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_LE(ids.size(), 33u);
    // Every submitted block was either played or counted as dropped; none vanished unseen.
    EXPECT_EQ(ids.size() + worker->dropped_blocks(), 40u);
}

}  // namespace
}  // namespace tarvio
