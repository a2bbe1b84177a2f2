// RecorderPage: the Options dialog's "Recorder" page: the recording format
// (only WAV without ffmpeg, with a note naming the others), the bitrate of
// compressed formats, the WAV bit depth, the pre-roll and the folder
// recordings are written to (typed or chosen with "Browse...").
//
// Threads: user-interface thread only.
#pragma once

#include "gui/options/options_page.h"

class wxButton;

namespace tarvio {

class UserPrompts;

class RecorderPage : public OptionsPage {
  public:
    /// `prompts` shows the folder chooser.
    RecorderPage(wxWindow* parent, const ConfigManager& settings, bool ffmpeg_available,
                 UserPrompts& prompts, std::function<void()> on_change);

    void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) override;

    std::vector<OptionChoice> format_values;
    std::vector<OptionChoice> bitrate_values;
    std::vector<OptionChoice> bit_depth_values;
    wxChoice* format_choice = nullptr;
    wxChoice* bitrate_choice = nullptr;
    /// The note shown without ffmpeg, or null.
    wxStaticText* ffmpeg_note = nullptr;
    wxChoice* bit_depth_choice = nullptr;
    wxSpinCtrl* pre_roll_spin = nullptr;
    wxTextCtrl* output_directory_text = nullptr;
    wxButton* browse_button = nullptr;

  private:
    void browse();

    UserPrompts& prompts_;
    std::string stored_bit_depth_;
};

}  // namespace tarvio
