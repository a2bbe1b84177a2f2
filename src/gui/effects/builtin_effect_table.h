// The built-in effects as the effects dialog shows them: one section per
// effect (title, the name enable_effect() knows, the text of its switch)
// and the section's slider rows (label, range, scale, the chain's setter
// and parameter, the shown form). A slider position is the chain's value
// times the scale; a moved slider gives the chain the position divided by
// the scale.
//
// Threads: user-interface thread (the setters are the chain's UI side).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gui/effects/effect_value_format.h"

namespace tarvio {

class EffectChain;

struct BuiltinEffectRow {
    using Setter = void (*)(EffectChain& chain, std::string_view param, double value);

    std::string label;  ///< translated, without colon
    int min_position = 0;
    int max_position = 0;
    int scale = 1;
    std::string_view value_effect;  ///< the effect as get_param() names it ("eq_low")
    std::string_view param;         ///< the parameter's name
    Setter setter = nullptr;
    EffectValueFormat format = EffectValueFormat::kPercent;

    /// The chain's current value times the scale, truncated toward zero
    /// (0 when the chain has no such value); a product within rounding
    /// error of a whole number is that number. Not limited to the range; a
    /// value beyond what a slider can hold is cut to the whole-number range.
    int position_in(const EffectChain& chain) const;
    /// Gives the chain the position divided by the scale.
    void apply(EffectChain& chain, int position) const;
    /// The position as the dialog shows it.
    std::string shown(int position) const { return format_effect_value(format, position); }
};

struct BuiltinEffectSection {
    std::string title;             ///< translated ("Reverb")
    std::string_view effect_name;  ///< enable_effect()'s name ("reverb")
    std::string enable_name;       ///< translated "Enable Reverb"
    std::vector<BuiltinEffectRow> rows;
};

/// The sections in the dialog's order (Reverb, Delay, Equalizer, Chorus,
/// Compressor, Limiter, Gain), with texts in the current language.
std::vector<BuiltinEffectSection> builtin_effect_sections();

}  // namespace tarvio
