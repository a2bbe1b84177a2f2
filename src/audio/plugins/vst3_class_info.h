// Vst3ClassInfo: one class a plug-in module's factory offers: its id, name,
// category ("Audio Module Class" for processors) and sub-categories, from
// which a host tells instruments from effects.
//
// Threads: a plain value.
#pragma once

#include <array>
#include <string>

namespace tarvio {

struct Vst3ClassInfo {
    std::array<char, 16> cid{};
    std::string name;
    std::string category;
    std::string subcategories;  ///< "Fx|Delay", "Instrument|Synth", ... (may be empty)

    /// An audio processor class (not a controller or another helper class).
    bool is_audio_module() const { return category == "Audio Module Class"; }
    /// The sub-categories name it an instrument and not also an effect.
    bool is_instrument() const;
};

}  // namespace tarvio
