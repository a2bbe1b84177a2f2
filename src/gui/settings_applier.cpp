/*
 * Puts settings changed in the Options dialog into effect through the engine, the mixer, the
 * recorder and the streaming commands. A change of output device runs the engine's set_device on a
 * single worker thread. Its outcome is handed through post to _on_device_change_complete or
 * _on_device_change_error, which report it in the status bar and, when it fails, in a message box.
 * wait_for_worker joins the previous worker before a new one starts and again in the destructor,
 * so only one worker exists at a time. apply_after_options runs the per-section appliers in a
 * fixed order and skips the sections already applied.
 */
#include "gui/settings_applier.h"

#include <exception>
#include <utility>

#include <fmt/format.h>
#include <wx/defs.h>

#include "audio/engine/audio_engine.h"
#include "audio/mixer/mixer.h"
#include "audio/recording/recorder.h"
#include "config/config_manager.h"
#include "gui/recording_streaming_commands.h"
#include "gui/user_prompts.h"
#include "utils/i18n.h"
#include "utils/record.h"

namespace tarvio {

SettingsApplier::SettingsApplier(AudioEngine& engine, Mixer& mixer, Recorder& recorder,
                                 ConfigManager& settings, RecordingStreamingCommands& streaming,
                                 UserPrompts& prompts, wxWindow* dialog_parent, Callbacks callbacks)
    : engine_(engine),
      mixer_(mixer),
      recorder_(recorder),
      settings_(settings),
      streaming_(streaming),
      prompts_(prompts),
      dialog_parent_(dialog_parent),
      callbacks_(std::move(callbacks)) {}

// Joining here keeps the worker from running on after the members that its lambda reaches through
// this are gone.
SettingsApplier::~SettingsApplier() {
    wait_for_worker();
}

void SettingsApplier::apply_audio_settings(const std::string& previous_device) {
    // The backup device is only read when the main one fails; a choice that
    // no longer names a device is reported and leaves no backup.
    try {
        engine_.set_backup_device(
            Value(settings_.get("Audio", "backup_output_device", "").value_or("")));
    } catch (const std::exception& e) {
        // When the backup device is refused, it is cleared with an empty name and the exception's
        // text is reported.
        engine_.set_backup_device(Value(std::string()));
        report_status(
            fmt::format(fmt::runtime(_("Backup output device not available: {}")), e.what()));
    }
    const std::string device =
        settings_.get("Audio", "output_device", "default").value_or("default");
    // Example: previous "default" and setting "default" means the engine is not touched and only
    // the multiroom routing is rebuilt.
    if (device != previous_device)
        _apply_audio_device_change(device);
    else
        mixer_.restart_multiroom_routing();
    if (callbacks_.apply_loudness)
        callbacks_.apply_loudness();
    // Buffer size and sample rate take effect at the next start.
}

void SettingsApplier::_apply_audio_device_change(const std::string& device) {
    // Assigning a new thread to a joinable std::thread calls std::terminate, so the previous
    // worker must be joined first.
    wait_for_worker();
    report_status(_("Changing audio device..."));
    // This is set before the thread starts, so device_change_running is already true when this
    // method returns.
    worker_running_ = true;
    Mixer* mixer = &mixer_;
    worker_ = std::thread([this, device, mixer] {
        // The render function the engine calls for each buffer forwards straight to the mixer's
        // audio callback; it captures the mixer pointer and not this.
        RenderFunction render = [mixer](float* output, unsigned long frames,
                                        const PaStreamCallbackTimeInfo* time_info,
                                        PaStreamCallbackFlags status) {
            mixer->_audio_callback(output, frames, time_info, status);
        };
        try {
            // set_device's result and any exception are posted rather than handled here, so the
            // handlers' dialogs run on the user-interface thread. Catching also keeps an exception
            // from escaping the thread, which would terminate the program.
            const bool success = engine_.set_device(Value(device), std::move(render));
            post([this, success] { _on_device_change_complete(success); });
        } catch (const std::exception& e) {
            // The message is copied out, because the exception object does not outlive the catch
            // block.
            const std::string error = e.what();
            post([this, error] { _on_device_change_error(error); });
        }
        // This is cleared on both paths, after the outcome has been posted.
        worker_running_ = false;
    });
}

void SettingsApplier::_on_device_change_complete(bool success) {
    if (success) {
        report_status(_("Audio device changed successfully"));
        // The routing is rebuilt only after the new device is running.
        mixer_.restart_multiroom_routing();
        return;
    }
    report_status(_("Audio device change failed"));
    prompts_.message_box(dialog_parent_,
                         _("Failed to change audio device. The application will use the previous "
                           "device."),
                         _("Warning"), wxOK | wxICON_WARNING);
}

void SettingsApplier::_on_device_change_error(const std::string& error) {
    report_status(_("Audio device error"));
    prompts_.message_box(dialog_parent_,
                         fmt::format(fmt::runtime(_("Error changing audio device: {}")), error),
                         _("Error"), wxOK | wxICON_ERROR);
}

void SettingsApplier::apply_automation_settings() {
    mixer_.automatic_switcher().set_settings(AutomaticSettings::from_settings(settings_));
}

void SettingsApplier::apply_recorder_settings() {
    // The recorder keeps format and bitrate of a running recording.
    recorder_.set_format(settings_.get("Recorder", "format", "wav").value_or("wav"));
    recorder_.set_bitrate(static_cast<int>(settings_.getint("Recorder", "bitrate", 192)));
    // Bit depth is left alone while recording, whereas format and bitrate are always set.
    if (!recorder_.is_recording())
        recorder_.set_bit_depth(static_cast<int>(settings_.getint("Recorder", "bit_depth", 16)));
    recorder_.set_pre_roll_seconds(settings_.getfloat("Recorder", "pre_roll_seconds", 30.0));
    // The mixer's deck recorders get the configuration built from section Recorder by the
    // streaming commands.
    mixer_.set_recorder_config(streaming_.recorder_config());
}

void SettingsApplier::apply_streaming_settings() {
    streaming_.apply_streaming_settings();
}

void SettingsApplier::apply_tts_settings() {
    if (callbacks_.apply_tts)
        callbacks_.apply_tts();
}

// Example: with applied = {"audio", "tts"}, automation, recorder and streaming are applied, in
// that order.
void SettingsApplier::apply_after_options(const std::set<std::string>& applied,
                                          const std::string& initial_device) {
    if (!applied.count("audio"))
        apply_audio_settings(initial_device);
    if (!applied.count("automation"))
        apply_automation_settings();
    if (!applied.count("recorder"))
        apply_recorder_settings();
    if (!applied.count("streaming"))
        apply_streaming_settings();
    if (!applied.count("tts"))
        apply_tts_settings();
}

void SettingsApplier::report_status(const std::string& text) {
    if (callbacks_.status)
        callbacks_.status(text);
}

// With no post callback, a call from the worker runs its handler on the worker thread itself.
void SettingsApplier::post(std::function<void()> work) {
    if (callbacks_.post)
        callbacks_.post(std::move(work));
    else
        work();
}

// The thread is not joinable when no worker was started or it was already joined, so repeated
// calls do nothing.
void SettingsApplier::wait_for_worker() {
    if (worker_.joinable())
        worker_.join();
}

}  // namespace tarvio
