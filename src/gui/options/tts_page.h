// TtsPage: the Options dialog's "Text-to-Speech" page: announcements on or
// off, the speech engine, its voice (the list follows the engine), rate
// and volume, and "Test voice", which speaks once with the page's values
// and leaves the speech manager as it was; at its end the presenter's
// alarm rows (PresenterAlertRows).
//
// Threads: user-interface thread only.
#pragma once

#include <memory>

#include "gui/options/options_page.h"

class wxButton;

namespace tarvio {

class PresenterAlertRows;
class TTSManager;

class TtsPage : public OptionsPage {
  public:
    /// `speech` null: no engine is listed and Test voice does nothing.
    TtsPage(wxWindow* parent, const ConfigManager& settings, TTSManager* speech,
            std::function<void()> on_change);
    ~TtsPage() override;

    void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) override;

    /// Rebuilds the voice list for the selected engine, first entry chosen.
    void engine_changed();
    /// Speaks "Test announcement: Deck 1" with the page's values.
    void test_voice();

    std::vector<OptionChoice> _tts_engine_values;
    std::vector<OptionChoice> _tts_voice_names;
    wxCheckBox* enabled_check = nullptr;
    wxChoice* engine_choice = nullptr;
    wxChoice* voice_choice = nullptr;
    wxSpinCtrl* rate_spin = nullptr;
    wxSpinCtrl* volume_spin = nullptr;
    wxButton* test_button = nullptr;
    std::unique_ptr<PresenterAlertRows> alert_rows;

  private:
    std::string chosen_engine() const;
    std::string chosen_voice() const;
    void fill_voices(const std::string& engine);

    TTSManager* speech_;
};

}  // namespace tarvio
