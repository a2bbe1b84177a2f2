// SettingsApplier: puts settings changed in the Options dialog into effect
// while the program runs: the output device (changed on a worker thread, with
// its three outcomes reported), loudness normalisation, the mixer's
// automation fields, the master
// recorder's format, bitrate, bit depth and pre-roll, the live stream's
// settings (through RecordingStreamingCommands) and the speech settings.
// After the dialog's OK it applies every page the dialog did not already
// apply with its Apply button.
//
// Threads: every member runs on the user-interface thread. The device-change
// worker is the one thread started here: it only calls the engine's
// set_device and hands the answer to callbacks.post; it touches no control.
// A running worker is waited for by the next change and by the destructor.
#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

class wxWindow;

namespace tarvio {

class AudioEngine;
class ConfigManager;
class Mixer;
class Recorder;
class RecordingStreamingCommands;
class UserPrompts;

class SettingsApplier {
  public:
    struct Callbacks {
        /// A message for status field 0.
        std::function<void(const std::string&)> status;
        /// Runs the function later on the user-interface thread (any thread
        /// may call it). Empty: at once.
        std::function<void(std::function<void()>)> post;
        /// Section TTS into the speech manager.
        std::function<void()> apply_tts;
        /// Section Audio's loudness normalisation into the decks' gains.
        std::function<void()> apply_loudness;
    };

    SettingsApplier(AudioEngine& engine, Mixer& mixer, Recorder& recorder, ConfigManager& settings,
                    RecordingStreamingCommands& streaming, UserPrompts& prompts,
                    wxWindow* dialog_parent, Callbacks callbacks);
    /// Waits for a running device change.
    ~SettingsApplier();
    SettingsApplier(const SettingsApplier&) = delete;
    SettingsApplier& operator=(const SettingsApplier&) = delete;

    /// Switches to [Audio] output_device when it differs from
    /// `previous_device`; otherwise rebuilds multiroom routing.
    void apply_audio_settings(const std::string& previous_device);
    void apply_automation_settings();
    void apply_recorder_settings();
    void apply_streaming_settings();
    void apply_tts_settings();
    /// After the dialog's OK: each of "audio", "automation", "recorder",
    /// "streaming", "tts" not in `applied`, in this order.
    void apply_after_options(const std::set<std::string>& applied,
                             const std::string& initial_device);

    /// Starts the worker that moves the master output to `device`.
    void _apply_audio_device_change(const std::string& device);
    void _on_device_change_complete(bool success);
    void _on_device_change_error(const std::string& error);

    /// True while a device change runs (tests wait for it).
    bool device_change_running() const { return worker_running_.load(); }

  private:
    void report_status(const std::string& text);
    void post(std::function<void()> work);
    void wait_for_worker();

    AudioEngine& engine_;
    Mixer& mixer_;
    Recorder& recorder_;
    ConfigManager& settings_;
    RecordingStreamingCommands& streaming_;
    UserPrompts& prompts_;
    wxWindow* dialog_parent_;
    Callbacks callbacks_;
    std::thread worker_;
    std::atomic<bool> worker_running_{false};
};

}  // namespace tarvio
