// AudioCore on the real output devices of a private JACK server
// (tests/support/jack_kit.h), which run at 48000 Hz only: a configured rate
// the device refuses gives way to the device's own.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "audio/core/audio_core.h"
#include "audio/engine/audio_engine.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "support/jack_kit.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tarvio::test {
namespace {

// Shared by the environment and the tests: created once before any test runs and deleted after all
// have finished.
JackKit* kit = nullptr;

class JackEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        kit = new JackKit();
        std::string error;
        ASSERT_TRUE(kit->start(&error)) << error;
    }
    void TearDown() override {
        delete kit;
        kit = nullptr;
    }
};

// Registering at namespace scope adds the environment before main runs the tests; googletest owns
// it, and the returned pointer is only kept so the call happens.
const auto* const environment = testing::AddGlobalTestEnvironment(new JackEnvironment);

// Each case writes a fresh config.ini under $HOME, builds an AudioCore from it, and checks that
// the engine, recorder and streamer all share one rate and that the output runs.
TEST(AudioCoreOnDevices, AConfiguredRateTheDeviceRefusesGivesWayToTheDevicesOwnRate) {
    struct Case {
        const char* device;
        int configured;
        std::optional<AudioCore::RateNote> note;
    };
    // The note for a refused rate: 44100 as configured, with the device's own rate as the used
    // one.
    const AudioCore::RateNote refused{44100, JackKit::kSampleRate};
    // "default" and "0" refuse 44100 and give a note, "0" at 48000 takes the configured rate, and
    // "null" takes 44100 with no note.
    for (const Case& c : {Case{"default", 44100, refused}, Case{"0", 44100, refused},
                          Case{"0", 48000, std::nullopt}, Case{"null", 44100, std::nullopt}}) {
        SCOPED_TRACE(std::string(c.device) + " at " + std::to_string(c.configured));
        // HOME must be set; std::getenv returns nullptr otherwise, and building a path from it is
        // undefined.
        const auto folder =
            std::filesystem::path(std::getenv("HOME")) / ".config" / "tarvio-audio-player";
        // The folder is removed and made again so no config from an earlier case survives.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        write_file(folder / "config.ini", "[Audio]\noutput_device = " + std::string(c.device) +
                                              "\nsample_rate = " + std::to_string(c.configured) +
                                              "\nbuffer_size = 2048\n\n[General]\ndeck_count = "
                                              "2\n");
        LogCapture log("audio");
        AudioCore core{ConfigManager()};

        EXPECT_EQ(core.rate_note(), c.note);
        // The rate all three parts must run at: e.g. "default" at 44100 gives a note whose used
        // rate is 48000, while "0" at 48000 keeps 48000.
        const int rate = c.note ? c.note->used : c.configured;
        EXPECT_EQ(core.engine().sample_rate, rate);
        EXPECT_EQ(core.recorder().sample_rate, rate);
        EXPECT_EQ(core.streamer().sample_rate, rate);
        EXPECT_FALSE(core.output_fallback()) << "the output runs";
        EXPECT_TRUE(core.engine().is_running());
        // The log line appears exactly once when a note is expected and not at all otherwise.
        EXPECT_EQ(log.count_containing("Output device does not take 44100 Hz; using its own rate "
                                       "of 48000 Hz"),
                  c.note ? 1 : 0);
    }
}

}  // namespace
}  // namespace tarvio::test
