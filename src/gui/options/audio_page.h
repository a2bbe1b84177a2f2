// AudioPage: the Options dialog's "Audio" page: the output device (with a
// backup device from the same list), the buffer size and the sample rate,
// and the loudness normalisation of file decks (on/off, target, maximum
// gain, true-peak ceiling). The device and the normalisation change while
// running; buffer size and sample rate take effect at the next start.
//
// Threads: user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "gui/options/options_page.h"

namespace tarvio {

class AudioPage : public OptionsPage {
  public:
    /// `devices`: the output devices listed now (empty when the query
    /// failed: only the two fixed entries are offered).
    AudioPage(wxWindow* parent, const ConfigManager& settings,
              const std::vector<OutputDeviceInfo>& devices, std::function<void()> on_change);

    void store(ConfigManager& settings, std::vector<std::string>& restart_reasons) override;

    std::vector<OptionChoice> device_values;
    std::vector<OptionChoice> buffer_values;
    std::vector<OptionChoice> rate_values;
    wxChoice* device_choice = nullptr;
    wxChoice* backup_device_choice = nullptr;
    wxChoice* buffer_choice = nullptr;
    wxChoice* rate_choice = nullptr;
    wxCheckBox* normalization_check = nullptr;
    AccessibleSpinCtrl* target_spin = nullptr;
    AccessibleSpinCtrl* max_gain_spin = nullptr;
    AccessibleSpinCtrl* ceiling_spin = nullptr;

  private:
    std::string stored_backup_;
    int backup_selection_ = -1;
    std::string stored_buffer_;
    std::string stored_rate_;
};

}  // namespace tarvio
