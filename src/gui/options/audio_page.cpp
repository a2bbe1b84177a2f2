/*
 * Builds the Audio page from the stored settings and writes it back in store(). Both device
 * choices share one list: two fixed entries, then one per listed device. Buffer size and sample
 * rate are compared with the values this page last stored, so each change is reported for a
 * restart once. The loudness numbers are clamped and rounded before they go into
 * NormalizationSettings.
 */
#include "gui/options/audio_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <wx/checkbox.h>
#include <wx/choice.h>

#include "audio/loudness/normalization_settings.h"
#include "config/config_manager.h"
#include "qivwxcontrols/accessible_spin_ctrl.h"
#include "utils/i18n.h"

namespace tarvio {

AudioPage::AudioPage(wxWindow* parent, const ConfigManager& settings,
                     const std::vector<OutputDeviceInfo>& devices, std::function<void()> on_change)
    : OptionsPage(parent, "audio", std::move(on_change)) {
    device_values = {{_("System Default"), "default"}, {_("No Output (Livestream Only)"), "null"}};
    // A device is stored by its index as text after the two fixed values, so device 3 is stored as
    // "3".
    for (const auto& device : devices)
        device_values.push_back({device.display_name, std::to_string(device.index)});
    const std::string device =
        settings.get("Audio", "output_device", "default").value_or("default");
    // A stored device that is no longer listed shows entry 0, System Default.
    device_choice = add_choice(_("Output Device"), device_values,
                               find_choice(device_values, device).value_or(0));

    // Empty by default: no backup device. An empty or unknown value stays
    // stored until the user picks an entry.
    stored_backup_ = settings.get("Audio", "backup_output_device", "").value_or("");
    const auto backup = find_choice(device_values, stored_backup_);
    backup_selection_ = backup.value_or(0);
    backup_device_choice = add_choice(_("Backup Output Device"), device_values, backup_selection_);
    // -1 marks a stored backup value that matched no entry, the empty default included, even
    // though the choice shows entry 0.
    if (!backup)
        backup_selection_ = -1;

    for (const char* size : {"512", "1024", "2048", "4096"})
        buffer_values.push_back({size, size});
    // Absent settings show what the audio core then runs with.
    stored_buffer_ = settings.get("Audio", "buffer_size", "2048").value_or("2048");
    buffer_choice =
        add_choice(_("Buffer size"), buffer_values, find_choice(buffer_values, stored_buffer_));

    for (const char* rate : {"44100", "48000"})
        rate_values.push_back({rate, rate});
    stored_rate_ = settings.get("Audio", "sample_rate", "44100").value_or("44100");
    rate_choice = add_choice(_("Sample rate"), rate_values, find_choice(rate_values, stored_rate_));

    const auto loudness = NormalizationSettings::from(settings);
    normalization_check = add_check(_("Normalize loudness of file decks"), loudness.enabled);
    target_spin =
        add_real_spin(_("Loudness target (LUFS)"), loudness.target_lufs, -40.0, -5.0, 0.5);
    max_gain_spin = add_real_spin(_("Maximum gain (dB)"), loudness.max_gain_db, 0.0, 40.0, 0.5);
    ceiling_spin = add_real_spin(_("True peak ceiling (dBTP)"), loudness.true_peak_ceiling_dbtp,
                                 -20.0, 0.0, 0.1);
}

void AudioPage::store(ConfigManager& settings, std::vector<std::string>& restart_reasons) {
    settings.set("Audio", "output_device", chosen(device_choice, device_values, "default"));
    // The backup is rewritten only when the stored value was a known entry or the user picked
    // something other than entry 0. So a stored empty backup, with System Default still showing,
    // stays empty rather than becoming "default".
    if (backup_selection_ >= 0 || backup_device_choice->GetSelection() != 0) {
        stored_backup_ = chosen(backup_device_choice, device_values, stored_backup_);
        backup_selection_ = backup_device_choice->GetSelection();
    }
    settings.set("Audio", "backup_output_device", stored_backup_);
    const std::string buffer = chosen(buffer_choice, buffer_values, stored_buffer_);
    // Compared with the value this page stored last, not the file: choosing 4096 over 2048 and
    // pressing Apply twice names Buffer size once.
    if (buffer != stored_buffer_)
        restart_reasons.push_back(_("Buffer size"));
    stored_buffer_ = buffer;
    const std::string rate = chosen(rate_choice, rate_values, stored_rate_);
    if (rate != stored_rate_)
        restart_reasons.push_back(_("Sample rate"));
    stored_rate_ = rate;
    // An empty result is not written, so the stored key is left as it was.
    if (!buffer.empty())
        settings.set("Audio", "buffer_size", buffer);
    if (!rate.empty())
        settings.set("Audio", "sample_rate", rate);

    // A number typed by hand outside the range is stored at its nearer end,
    // with one decimal.
    const auto within = [](const AccessibleSpinCtrl* spin) {
        // For example, a target typed as -45.27 becomes -40.0 and a gain of 3.14 becomes 3.1.
        // Rounding to one decimal does not snap to the 0.5 step.
        return std::round(std::clamp(spin->GetValue(), spin->min_val, spin->max_val) * 10.0) / 10.0;
    };
    const NormalizationSettings loudness{normalization_check->GetValue(), within(target_spin),
                                         within(max_gain_spin), within(ceiling_spin)};
    loudness.store(settings);
}

}  // namespace tarvio
