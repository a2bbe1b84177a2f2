// The sound devices read while the program starts: which settings start it,
// and that the first PortAudio session takes over its initialisation (the
// library is still terminated when the last session goes).
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <portaudio.h>

#include "app/early_audio_warm_up.h"
#include "audio/engine/port_audio_session.h"
#include "audio/engine/port_audio_warm_up.h"
#include "config/config_test_support.h"

namespace tarvio {
namespace {

TEST(EarlyAudioWarmUp, ReadsTheOutputDeviceFromTheSettingsText) {
    struct Case {
        const char* text;
        std::optional<std::string> device;
    };
    const Case cases[] = {
        {"", "default"},
        {"[General]\ndeck_count = 10\n", "default"},
        {"[Audio]\nsample_rate = 48000\n", "default"},
        {"[Audio]\noutput_device = null\n", "null"},
        {"[Audio]\noutput_device = 3\n", "3"},
        {"[Audio]\noutput_device = tarvio_out1\n", "tarvio_out1"},
        {"output_device = null\n", std::nullopt},  // not a settings file
        {"[Audio]\n[Audio]\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EarlyAudioWarmUp::configured_device(c.text), c.device);
    }
}

TEST(EarlyAudioWarmUp, ReadsNoSpecialFileInPlaceOfTheSettings) {
    test::SettingsHome home(false);
    std::filesystem::create_directories(home.folder());
    const auto file = home.folder() / "config.ini";
    EXPECT_EQ(EarlyAudioWarmUp::configured_device_in(file), "default") << "no file yet";
    std::ofstream(file) << "[Audio]\noutput_device = tarvio_out1\n";
    EXPECT_EQ(EarlyAudioWarmUp::configured_device_in(file), "tarvio_out1");
    for (const auto& special : test::special_settings_files()) {
        SCOPED_TRACE(special.name);
        std::filesystem::remove_all(file);
        special.make(file);
        EXPECT_EQ(EarlyAudioWarmUp::configured_device_in(file), std::nullopt);
    }
}

// One process-wide warm-up: the steps run in this order in one test.
TEST(EarlyAudioWarmUp, StartsForARealDeviceAndTheFirstSessionTakesItOver) {
    {
        test::SettingsHome home(false);
        std::filesystem::create_directories(home.folder());
        std::ofstream(home.folder() / "config.ini") << "[Audio]\noutput_device = null\n";
        EarlyAudioWarmUp::start_for_configured_device();
        EXPECT_FALSE(PortAudioWarmUp::take_over()) << "no warm-up without an output device";
    }
    {
        test::SettingsHome home(false);  // no settings file yet: the default device
        EarlyAudioWarmUp::start_for_configured_device();
        EarlyAudioWarmUp::start_for_configured_device();  // once per process
        EXPECT_FALSE(std::filesystem::exists(home.folder() / "config.ini"))
            << "reading the device must not create the settings";
    }
    {
        PortAudioSession session;
        ASSERT_TRUE(session.ok()) << session.error_text();
        EXPECT_GE(Pa_GetDeviceCount(), 0);
        EXPECT_FALSE(PortAudioWarmUp::take_over()) << "taken over once only";
        PortAudioSession nested;
        EXPECT_TRUE(nested.ok());
    }
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized)
        << "the warm-up's initialisation went with the last session";
    PortAudioSession again;
    EXPECT_TRUE(again.ok());
    EXPECT_GE(Pa_GetDeviceCount(), 0);
}

}  // namespace
}  // namespace tarvio
