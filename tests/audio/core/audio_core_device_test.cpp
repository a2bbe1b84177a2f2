// AudioCore on the real output devices of a private JACK server
// (tests/support/jack_kit.h), which run at 48000 Hz only: the output opens
// in the background, and a configured rate the device refuses is converted
// to the device's own.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/core/audio_core.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/output_notice.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "support/jack_kit.h"
#include "support/output_notice_log.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio::test {
namespace {

using namespace std::chrono_literals;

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

const auto* const environment = testing::AddGlobalTestEnvironment(new JackEnvironment);

TEST(AudioCoreOnDevices, TheOutputOpensInTheBackgroundAndARefusedRateIsConverted) {
    struct Case {
        const char* device;
        int configured;
        int device_rate;                   // 0: no device stream
        std::vector<std::string> notices;  // what a handler set after the build hears
    };
    const std::vector<std::string> converted{"own_rate tarvio_out1 44100 Hz on 48000 Hz"};
    for (const Case& c : {Case{"default", 44100, 48000, {"own_rate default 44100 Hz on 48000 Hz"}},
                          Case{"0", 44100, 48000, converted}, Case{"0", 48000, 48000, {}},
                          Case{"null", 44100, 0, {}}}) {
        SCOPED_TRACE(std::string(c.device) + " at " + std::to_string(c.configured));
        const auto folder =
            std::filesystem::path(std::getenv("HOME")) / ".config" / "tarvio-audio-player";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        write_file(folder / "config.ini", "[Audio]\noutput_device = " + std::string(c.device) +
                                              "\nsample_rate = " + std::to_string(c.configured) +
                                              "\nbuffer_size = 2048\n\n[General]\ndeck_count = "
                                              "2\n");
        AudioCore core{ConfigManager()};
        OutputNoticeLog notices;
        core.engine().set_output_notice_handler(notices.handler());

        // Everything runs at the configured rate; the device at its own.
        EXPECT_EQ(core.engine().sample_rate, c.configured);
        EXPECT_EQ(core.recorder().sample_rate, c.configured);
        EXPECT_EQ(core.streamer().sample_rate, c.configured);
        EXPECT_TRUE(core.engine().is_running());
        EXPECT_FALSE(core.output_fallback());
        if (c.device_rate != 0) {
            EXPECT_TRUE(wait_until([&] { return core.engine().device_rate() != 0; }, 10s));
            EXPECT_EQ(core.engine().device_rate(), c.device_rate);
        }
        EXPECT_TRUE(wait_until([&] { return notices.texts().size() >= c.notices.size(); }, 10s));
        EXPECT_EQ(notices.texts(), c.notices);
        core.engine().set_output_notice_handler(nullptr);
    }
}

}  // namespace
}  // namespace tarvio::test
