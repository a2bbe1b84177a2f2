/*
 * Ties each built-in effect's sliders to an EffectChain. Every row holds a plain setter function
 * that forwards one named parameter to the chain's setter for its effect, and the equalizer
 * setters add the band name. position_in reads the chain's value and multiplies it by the row's
 * scale; apply divides a position by the scale and calls the setter. So the chain gets real units
 * while sliders work in whole numbers. builtin_effect_sections builds the table anew on each call,
 * which gives texts in the current language.
 */
#include "gui/effects/builtin_effect_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/effects/effect_chain.h"
#include "utils/i18n.h"

namespace tarvio {

namespace {

using Format = EffectValueFormat;

void set_reverb(EffectChain& chain, std::string_view param, double value) {
    // Each setter passes one name-value pair, so moving one slider sends only its own parameter.
    chain.set_reverb_param({{param, value}});
}
void set_delay(EffectChain& chain, std::string_view param, double value) {
    chain.set_delay_param({{param, value}});
}
void set_eq_low(EffectChain& chain, std::string_view param, double value) {
    // The band is named "low" here, while get_param() reads the same value as effect "eq_low" (see
    // the rows).
    chain.set_eq_param("low", {{param, value}});
}
void set_eq_mid(EffectChain& chain, std::string_view param, double value) {
    chain.set_eq_param("mid", {{param, value}});
}
void set_eq_high(EffectChain& chain, std::string_view param, double value) {
    chain.set_eq_param("high", {{param, value}});
}
void set_chorus(EffectChain& chain, std::string_view param, double value) {
    chain.set_chorus_param({{param, value}});
}
void set_compressor(EffectChain& chain, std::string_view param, double value) {
    chain.set_compressor_param({{param, value}});
}
void set_limiter(EffectChain& chain, std::string_view param, double value) {
    chain.set_limiter_param({{param, value}});
}
void set_gain(EffectChain& chain, std::string_view param, double value) {
    chain.set_gain_param({{param, value}});
}

}  // namespace

int BuiltinEffectRow::position_in(const EffectChain& chain) const {
    const std::optional<double> value = chain.get_param(value_effect, param);
    // An absent or NaN value opens the slider at 0. NaN must stop here, since every comparison
    // below would be false and it would reach the cast.
    if (!value || std::isnan(*value))
        return 0;
    // A value read from an edited project may be far outside the slider's
    // range; casting one beyond int's range would be undefined.
    // Truncated toward zero, but a value the slider itself set comes back
    // as its position: 0.29 times 100 is 28.999999999999996 in binary and
    // would otherwise open at 28.
    const double product = *value * scale;
    const double nearest = std::round(product);
    const bool representation_error =
        std::abs(product - nearest) <= 1e-9 * std::max(1.0, std::abs(product));
    // Otherwise the product is truncated: 0.295 at scale 100 gives 29, and -3.7 dB at scale 1
    // gives -3.
    const double scaled = representation_error ? nearest : std::trunc(product);
    // Every int converts to double exactly, so these bounds are exact.
    constexpr double lowest = std::numeric_limits<int>::min();
    constexpr double highest = std::numeric_limits<int>::max();
    // Saturates instead of casting: a delay of 1e12 seconds at scale 1000 gives int's maximum.
    if (scaled <= lowest)
        return std::numeric_limits<int>::min();
    if (scaled >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}

void BuiltinEffectRow::apply(EffectChain& chain, int position) const {
    // A row without a setter changes nothing.
    if (setter)
        setter(chain, param, static_cast<double>(position) / scale);
}

std::vector<BuiltinEffectSection> builtin_effect_sections() {
    // Shortens each entry; its arguments are in the order of BuiltinEffectRow's fields.
    auto row = [](const std::string& label, int min, int max, int scale, std::string_view effect,
                  std::string_view param, BuiltinEffectRow::Setter setter, Format format) {
        return BuiltinEffectRow{label, min, max, scale, effect, param, setter, format};
    };
    // Each row reads its value by the effect name given in it. For the equalizer that is the
    // band's name ("eq_low" and so on), while the section's enable name is "eq".
    return {
        {_("Reverb"),
         "reverb",
         _("Enable Reverb"),
         {row(_("Room Size"), 0, 100, 100, "reverb", "room_size", set_reverb, Format::kPercent),
          row(_("Damping"), 0, 100, 100, "reverb", "damping", set_reverb, Format::kPercent),
          row(_("Wet Level"), 0, 100, 100, "reverb", "wet_level", set_reverb, Format::kPercent),
          row(_("Dry Level"), 0, 100, 100, "reverb", "dry_level", set_reverb, Format::kPercent),
          row(_("Width"), 0, 100, 100, "reverb", "width", set_reverb, Format::kPercent)}},
        {_("Delay"),
         "delay",
         _("Enable Delay"),
         {row(_("Delay Time"), 0, 2000, 1000, "delay", "delay_seconds", set_delay,
              Format::kMilliseconds),
          row(_("Feedback"), 0, 95, 100, "delay", "feedback", set_delay, Format::kPercent),
          row(_("Mix"), 0, 100, 100, "delay", "mix", set_delay, Format::kPercent)}},
        {_("Equalizer"),
         "eq",
         _("Enable Equalizer"),
         {row(_("Bass (200 Hz)"), -12, 12, 1, "eq_low", "gain_db", set_eq_low,
              Format::kSignedDecibels),
          row(_("Mid (1 kHz)"), -12, 12, 1, "eq_mid", "gain_db", set_eq_mid,
              Format::kSignedDecibels),
          row(_("Treble (8 kHz)"), -12, 12, 1, "eq_high", "gain_db", set_eq_high,
              Format::kSignedDecibels)}},
        {_("Chorus"),
         "chorus",
         _("Enable Chorus"),
         {row(_("Rate"), 1, 100, 10, "chorus", "rate_hz", set_chorus, Format::kTenthsHertz),
          row(_("Depth"), 0, 100, 100, "chorus", "depth", set_chorus, Format::kPercent),
          row(_("Mix"), 0, 100, 100, "chorus", "mix", set_chorus, Format::kPercent)}},
        {_("Compressor"),
         "compressor",
         _("Enable Compressor"),
         {row(_("Threshold"), -60, 0, 1, "compressor", "threshold_db", set_compressor,
              Format::kDecibels),
          row(_("Ratio"), 10, 200, 10, "compressor", "ratio", set_compressor, Format::kTenthsRatio),
          row(_("Attack"), 1, 1000, 10, "compressor", "attack_ms", set_compressor,
              Format::kTenthsMilliseconds),
          row(_("Release"), 1, 500, 1, "compressor", "release_ms", set_compressor,
              Format::kMilliseconds)}},
        {_("Limiter"),
         "limiter",
         _("Enable Limiter"),
         {row(_("Threshold"), -30, 0, 1, "limiter", "threshold_db", set_limiter, Format::kDecibels),
          row(_("Release"), 1, 500, 1, "limiter", "release_ms", set_limiter,
              Format::kMilliseconds)}},
        {_("Gain"),
         "gain",
         _("Enable Gain"),
         {row(_("Gain"), -24, 24, 1, "gain", "gain_db", set_gain, Format::kSignedDecibels)}},
    };
}

}  // namespace tarvio
