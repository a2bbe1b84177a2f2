// Mixer: its project record (to_dict, from_dict) and the master chain's.

#include "audio/effects/effect_chain.h"
#include "audio/mixer/mixer.h"
#include "config/defaults.h"
#include "config/record_values.h"

namespace tarvio {

Record Mixer::to_dict() const {
    std::string mode_text(text_of(mode()));
    if (mode() == Mode::unknown) {
        std::lock_guard<std::mutex> lock(mode_text_mutex_);
        mode_text = unknown_mode_text_;
    }
    Record record{{"mode", mode_text}, {"master_volume", master_volume.load()}};
    automatic_.settings().add_to_record(record);
    return record;
}

void Mixer::from_dict(const Record& data) {
    // Everything is read before anything changes, so a bad value leaves the
    // mixer as it was.
    const std::string new_mode = record_text(data, "mode").value_or(MODE_MIXER);
    const double volume = record_real(data, "master_volume").value_or(0.8);
    const AutomaticSettings automatic = AutomaticSettings::from_record(data);

    const Mode mode = mode_from_text(new_mode);
    if (mode == Mode::unknown) {
        std::lock_guard<std::mutex> lock(mode_text_mutex_);
        unknown_mode_text_ = new_mode;
    }
    mode_.store(mode, std::memory_order_release);
    master_volume.store(volume);
    automatic_.set_settings(automatic);
    _apply_output_mode();
}

Record Mixer::get_master_effects_dict() const {
    return master_effects_->to_dict();
}

void Mixer::load_master_effects_dict(const Record& data) {
    if (!data.empty())
        master_effects_->from_dict(data);
}

}  // namespace tarvio
