// Mixer: its project record (to_dict, from_dict) and the master chain's.
#include <limits>
#include <stdexcept>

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
    return {{"mode", mode_text},
            {"master_volume", master_volume.load()},
            {"auto_switch_interval", auto_switch_interval.load()},
            {"crossfade_enabled", crossfade_enabled.load()},
            {"crossfade_duration", crossfade_duration.load()},
            {"level_switch_enabled", level_switch_enabled.load()},
            {"level_threshold_db", level_threshold_db.load()},
            {"level_hysteresis_db", level_hysteresis_db.load()},
            {"level_hold_time", level_hold_time.load()}};
}

void Mixer::from_dict(const Record& data) {
    // Everything is read before anything changes, so a bad value leaves the
    // mixer as it was.
    const std::string new_mode = record_text(data, "mode").value_or(MODE_MIXER);
    const double volume = record_real(data, "master_volume").value_or(0.8);
    const double fade = record_real(data, "crossfade_duration").value_or(2.0);
    const double threshold = record_real(data, "level_threshold_db").value_or(-30.0);
    const double hysteresis = record_real(data, "level_hysteresis_db").value_or(3.0);
    const double hold = record_real(data, "level_hold_time").value_or(3.0);
    const std::int64_t interval = record_int(data, "auto_switch_interval").value_or(10);
    if (interval < std::numeric_limits<int>::min() || interval > std::numeric_limits<int>::max())
        throw std::invalid_argument("auto_switch_interval is out of range: " +
                                    std::to_string(interval));
    const bool fade_on = record_switch(data, "crossfade_enabled").value_or(true);
    const bool level_on = record_switch(data, "level_switch_enabled").value_or(false);

    const Mode mode = mode_from_text(new_mode);
    if (mode == Mode::unknown) {
        std::lock_guard<std::mutex> lock(mode_text_mutex_);
        unknown_mode_text_ = new_mode;
    }
    mode_.store(mode, std::memory_order_release);
    master_volume.store(volume);
    auto_switch_interval.store(static_cast<int>(interval));
    crossfade_enabled.store(fade_on);
    crossfade_duration.store(fade);
    level_switch_enabled.store(level_on);
    level_threshold_db.store(threshold);
    level_hysteresis_db.store(hysteresis);
    level_hold_time.store(hold);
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
