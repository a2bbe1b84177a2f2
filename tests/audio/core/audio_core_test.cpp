// AudioCore as the application builds it: from the settings file in the
// test's private HOME, on the timed virtual output.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/core/audio_core.h"
#include "audio/decoding/decoded_audio.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "config/config_manager.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio::test {
namespace {

// Upper bound on each wait_until poll below, since delivery and the end of a preload happen off
// the test's thread and are awaited, not timed.
constexpr std::chrono::seconds kPatience{30};

class AudioCoreTest : public testing::Test {
  protected:
    void SetUp() override {
        // The folder hangs off HOME, which the test's environment points at a private directory;
        // removing it first means each test sees only the file written below, never what an
        // earlier test left.
        const auto folder =
            std::filesystem::path(std::getenv("HOME")) / ".config" / "tarvio-audio-player";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The values here are what the first test reads back: three decks and a seven-unit switch
        // interval, and output_fallback() false shows the null device was taken as configured.
        write_file(folder / "config.ini",
                   "[Audio]\noutput_device = null\nsample_rate = 48000\nbuffer_size = 2048\n\n"
                   "[General]\ndeck_count = 3\n\n[Automation]\nswitch_interval = 7\n");
        // Built only after the file exists, so ConfigManager reads these settings.
        core = std::make_unique<AudioCore>(ConfigManager());
    }

    TempDir dir{"audio-core"};
    std::unique_ptr<AudioCore> core;
};

TEST_F(AudioCoreTest, BuildsFromTheSettingsAndConnectsTheAnnouncer) {
    EXPECT_FALSE(core->output_fallback());
    EXPECT_EQ(core->mixer().num_decks, 3);
    EXPECT_EQ(core->mixer().automatic_switcher().settings().auto_switch_interval, 7);
    // Automatic mode speaks through the core's speech manager.
    EXPECT_NE(core->mixer().tts_manager.load(), nullptr);
}

TEST_F(AudioCoreTest, ShutdownFinishesTheMasterRecordingQuietlyAndDisconnects) {
    int stop_reports = 0;
    core->recorder().on_recording_stopped = [&](const std::string&, std::int64_t) {
        ++stop_reports;
    };
    // A non-empty hook is installed so the check after shutdown can show that shutdown cleared it.
    core->mixer().on_mode_change = [](Mixer::Mode, Mixer::Mode) {};
    const auto file = dir / "master.wav";
    ASSERT_TRUE(core->recorder().start_recording(file.string()));

    // Shutdown finishes the recording without calling on_recording_stopped (stop_reports stays 0),
    // keeps the written file and detaches the speech manager.
    core->shutdown();
    core->shutdown();  // a second run changes nothing

    EXPECT_FALSE(core->recorder().is_recording());
    EXPECT_EQ(stop_reports, 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(core->mixer().tts_manager.load(), nullptr);
    EXPECT_FALSE(core->mixer().on_mode_change);
}

TEST_F(AudioCoreTest, DecodedFilesAreDeliveredUntilShutdown) {
    const auto tone = dir / "tone.wav";
    write_sound_file(tone, sine(4800, 440.0, 48000, 2, 0.5f), 2, 48000,
                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::atomic<int> delivered{0};
    core->preloader().set_deliver(
        [&](int deck_id, const std::string& path, std::shared_ptr<FileReader> audio) {
            EXPECT_EQ(deck_id, 2);
            EXPECT_EQ(path, tone.string());
            EXPECT_NE(audio, nullptr);
            ++delivered;
        });
    ASSERT_TRUE(core->preloader().start(2, tone.string()));
    ASSERT_TRUE(wait_until([&] { return delivered.load() == 1; }, kPatience));

    core->shutdown();
    // After shutdown a preload still starts, but its result is never delivered: the test waits
    // until nothing runs and the count stays at 1.
    ASSERT_TRUE(core->preloader().start(2, tone.string()));
    ASSERT_TRUE(wait_until([&] { return core->preloader().running() == 0; }, kPatience));
    EXPECT_EQ(delivered.load(), 1);
}

}  // namespace
}  // namespace tarvio::test
