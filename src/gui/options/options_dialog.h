// OptionsDialog: the program's settings in six pages (General, Audio,
// Automation, Recorder, Streaming, Text-to-Speech) chosen from a category
// list. It tracks changes per page (Apply is enabled exactly while the
// visible page differs from what it last stored), applies one page with
// Apply, the rest with OK, and undoes the theme preview and a Test voice on
// Cancel. Settings that need a restart are named in a message.
//
// What the running program does with the new settings is not the dialog's:
// Apply calls the page's operation in Services::apply; after OK the owner
// applies every page not in _applied_sections.
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "audio/engine/audio_engine.h"
#include "speech/tts_settings.h"

class wxButton;
class wxListBox;

namespace tarvio {

class AccessibleListbook;
class AudioPage;
class AutomationPage;
class ConfigManager;
class GeneralPage;
class OptionsPage;
class RecorderPage;
class StreamingPage;
class TTSManager;
class ThemeManager;
class TtsPage;
class UserPrompts;

class OptionsDialog : public wxDialog {
  public:
    /// What the running program does with a page's settings.
    struct ApplyOperations {
        std::function<void(const std::string& previous_device)> audio;
        std::function<void()> automation;
        std::function<void()> recorder;
        std::function<void()> streaming;
        std::function<void()> tts;
    };
    /// The parts of the program the dialog reads and drives.
    struct Services {
        TTSManager* speech = nullptr;
        /// Lists the output devices; may throw (then only the two fixed
        /// entries are offered).
        std::function<std::vector<OutputDeviceInfo>()> list_devices;
        /// The codes of the languages with a catalog ("en" is added).
        std::vector<std::string> languages;
        /// Whether ffmpeg can be used (unset: the program-wide check).
        std::function<bool()> ffmpeg_available;
        /// Answers the folder chooser and the message boxes (null: real dialogs).
        UserPrompts* prompts = nullptr;
        ApplyOperations apply;
    };

    OptionsDialog(wxWindow* parent, ConfigManager& config_manager, ThemeManager* theme_manager,
                  Services services);
    ~OptionsDialog() override;

    /// Keys of the pages applied with Apply and unchanged since.
    std::set<std::string> _applied_sections;
    /// [Audio] output_device at opening, then as applied last.
    std::string _initial_device;
    std::string _initial_theme;
    struct TtsState {
        bool enabled = false;
        TtsSettings settings;
    };
    TtsState _initial_tts_state;

    wxListBox* category_list = nullptr;
    std::vector<OptionsPage*> pages;
    wxButton* apply_button = nullptr;
    GeneralPage* general_page = nullptr;
    AudioPage* audio_page = nullptr;
    AutomationPage* automation_page = nullptr;
    RecorderPage* recorder_page = nullptr;
    StreamingPage* streaming_page = nullptr;
    TtsPage* tts_page = nullptr;

    /// The page shown now.
    OptionsPage* visible_page() const;
    void select_page(int index);
    void _on_apply();
    void _on_ok();
    void _on_cancel();
    /// Re-evaluates Apply for the visible page.
    void _update_apply_button();

  private:
    void build_pages();
    void on_page_changed();
    void on_theme_chosen(const std::string& theme);
    /// Checks every page in `which`; false (after a message naming the
    /// refusal, with that page shown) when one cannot be stored.
    bool validate(const std::vector<OptionsPage*>& which);
    void show_restart_message(const std::vector<std::string>& reasons);
    void undo_previews();
    TtsState current_tts_state() const;
    UserPrompts& prompts() const;

    ConfigManager& settings_;
    ThemeManager* theme_manager_;
    Services services_;
    std::unique_ptr<UserPrompts> own_prompts_;
    AccessibleListbook* book_ = nullptr;
    bool closing_ = false;
};

}  // namespace tarvio
