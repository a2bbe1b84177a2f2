// SettingsApplier without a window: the device change on its worker with
// its three outcomes, the automation and recorder settings put into the
// running objects, and the pages applied after OK.
#include "gui/settings_applier.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/audio_fixtures.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "audio/streaming/icecast_streamer.h"
#include "config/config_manager.h"
#include "gui/recording_streaming_commands.h"
#include "support/scripted_prompts.h"
#include "support/wait_until.h"

namespace tarvio::test {
namespace {

/// An offline engine whose device changes answer as the test says.
class SwitchingEngine : public OfflineEngine {
  public:
    // ok passes to OfflineEngine, refused returns false, and throws raises the runtime_error whose
    // text appears in the error box.
    enum class Answer { ok, refused, throws };
    bool set_device(const Value& device, RenderFunction render) override {
        if (answer == Answer::throws)
            throw std::runtime_error("device vanished");
        if (answer == Answer::refused)
            return false;
        return OfflineEngine::set_device(device, std::move(render));
    }
    Answer answer = Answer::ok;
};

class SettingsApplierTest : public testing::Test {
  protected:
    // The RecordingStreamingCommands gets empty callbacks, so its own reports are not recorded
    // here; only the applier's are.
    SettingsApplierTest()
        : recorder(std::make_shared<Recorder>(48000, 2, 16, "wav", 192, 0.0)),
          streamer(std::make_shared<IcecastStreamer>(48000, 2, Record(), 2048)),
          mixer(engine, 2, recorder, streamer),
          streaming(*recorder, *streamer, mixer, settings, prompts, nullptr, {}) {
        SettingsApplier::Callbacks callbacks;
        callbacks.status = [this](const std::string& text) { statuses.push_back(text); };
        // The device change reports from its worker thread, so the queue is guarded by the mutex
        // that finish_device_change also takes.
        callbacks.post = [this](std::function<void()> work) {
            std::lock_guard<std::mutex> lock(mutex);
            posted.push_back(std::move(work));
        };
        callbacks.apply_tts = [this] { ++tts_applied; };
        applier = std::make_unique<SettingsApplier>(engine, mixer, *recorder, settings, streaming,
                                                    prompts, nullptr, std::move(callbacks));
        // "default" is the device in use; a test changes this setting to ask for a switch.
        settings.set("Audio", "output_device", "default");
    }
    // The applier is released before the mixer is cleaned up.
    ~SettingsApplierTest() override {
        applier.reset();
        mixer.cleanup();
    }

    /// Waits for the worker's result and runs it, as the event loop would.
    void finish_device_change() {
        // Waits up to 10 seconds for the worker to post its result.
        ASSERT_TRUE(wait_until(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return !posted.empty();
            },
            std::chrono::seconds(10)));
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The queue is swapped out under the lock, and the steps run after it is released, so
            // a step that posts again does not deadlock on the non-recursive mutex.
            work.swap(posted);
        }
        for (auto& step : work)
            step();
    }

    SwitchingEngine engine;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<IcecastStreamer> streamer;
    Mixer mixer;
    ConfigManager settings;
    ScriptedPrompts prompts;
    RecordingStreamingCommands streaming;
    std::unique_ptr<SettingsApplier> applier;
    std::vector<std::string> statuses;
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    int tts_applied = 0;
};

TEST_F(SettingsApplierTest, DeviceChangeReportsEachOutcome) {
    struct Case {
        SwitchingEngine::Answer answer;
        std::string status;
        std::string box;
    };
    // One case per SwitchingEngine answer: a successful change shows no box; a refusal shows a
    // warning; an exception shows an error with its message.
    const Case cases[] = {
        {SwitchingEngine::Answer::ok, "Audio device changed successfully", ""},
        {SwitchingEngine::Answer::refused, "Audio device change failed",
         "Warning: Failed to change audio device. The application will use the previous device."},
        {SwitchingEngine::Answer::throws, "Audio device error",
         "Error: Error changing audio device: device vanished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        statuses.clear();
        prompts.boxes.clear();
        engine.answer = c.answer;
        // The setting "null" differs from the device in use, "default", passed below, so each pass
        // starts a device change.
        settings.set("Audio", "output_device", "null");
        applier->apply_audio_settings("default");
        finish_device_change();
        // Each outcome follows the same "Changing audio device..." status.
        EXPECT_EQ(statuses, (std::vector<std::string>{"Changing audio device...", c.status}));
        if (c.box.empty())
            EXPECT_TRUE(prompts.boxes.empty());
        else
            EXPECT_EQ(prompts.boxes, (std::vector<std::string>{c.box}));
    }
}

TEST_F(SettingsApplierTest, SameDeviceSwitchesNothing) {
    // The setting already names the device in use, so no status is shown and no worker starts.
    applier->apply_audio_settings("default");
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(applier->device_change_running());
}

TEST_F(SettingsApplierTest, BackupDeviceFollowsTheSettingWithoutADeviceChange) {
    // A backup device is set on the engine and cleared again without starting a device change.
    settings.set("Audio", "backup_output_device", "default");
    applier->apply_audio_settings("default");
    EXPECT_TRUE(engine.backup_device().has_value());
    settings.set("Audio", "backup_output_device", "");
    applier->apply_audio_settings("default");
    EXPECT_FALSE(engine.backup_device().has_value());
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(applier->device_change_running());
}

// level_threshold_db is stored as an integer and read back as a double; pre_roll_seconds likewise
// goes in as 7 and comes out as 7.0.
TEST_F(SettingsApplierTest, AutomationAndRecorderSettingsReachTheRunningObjects) {
    settings.set("Automation", "switch_interval", 42);
    settings.set("Automation", "crossfade_enabled", false);
    settings.set("Automation", "crossfade_duration", 4.5);
    settings.set("Automation", "level_threshold_db", -12);
    settings.set("Recorder", "format", "flac");
    settings.set("Recorder", "bitrate", 320);
    settings.set("Recorder", "bit_depth", 24);
    settings.set("Recorder", "pre_roll_seconds", 7);
    // The list names pages already applied with Apply, so only automation, recorder and tts are
    // applied here, and TTS runs once.
    applier->apply_after_options({"audio", "streaming"}, "default");
    const AutomaticSettings automatic = mixer.automatic_switcher().settings();
    EXPECT_EQ(automatic.auto_switch_interval, 42);
    EXPECT_FALSE(automatic.crossfade_enabled);
    EXPECT_DOUBLE_EQ(automatic.crossfade_duration, 4.5);
    EXPECT_DOUBLE_EQ(automatic.level_threshold_db, -12.0);
    EXPECT_EQ(recorder->format(), "flac");
    EXPECT_EQ(recorder->bitrate(), 320);
    EXPECT_EQ(recorder->bit_depth(), 24);
    EXPECT_DOUBLE_EQ(recorder->get_pre_roll_seconds(), 7.0);
    EXPECT_EQ(tts_applied, 1);
    // Pages applied with Apply are not applied again.
    applier->apply_after_options({"audio", "automation", "recorder", "streaming", "tts"},
                                 "default");
    // With all five pages listed, nothing is applied again, so the TTS count stays at one.
    EXPECT_EQ(tts_applied, 1);
    EXPECT_TRUE(statuses.empty());
}

}  // namespace
}  // namespace tarvio::test
