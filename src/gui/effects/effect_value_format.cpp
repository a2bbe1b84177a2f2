/*
 * Turns a slider position into its display text by picking a unit and sign style for each format;
 * the tenths formats divide by ten with integer arithmetic.
 */
#include "gui/effects/effect_value_format.h"

#include <fmt/format.h>

namespace tarvio {

namespace {

// Tenths with one decimal, computed on whole numbers so that no rounding of
// a binary fraction can show 0.3 as 0.2 (-5 gives "-0.5").
std::string tenths(int position) {
    // Widening to long long before negating keeps the negation of the smallest int from
    // overflowing; -5 gives magnitude 5, so "0" and "5" print after the sign.
    const long long value = position;
    const long long magnitude = value < 0 ? -value : value;
    return fmt::format("{}{}.{}", value < 0 ? "-" : "", magnitude / 10, magnitude % 10);
}

}  // namespace

std::string format_effect_value(EffectValueFormat format, int position) {
    switch (format) {
        case EffectValueFormat::kPercent:
            return fmt::format("{}%", position);
        case EffectValueFormat::kMilliseconds:
            return fmt::format("{} ms", position);
        case EffectValueFormat::kSignedDecibels:
            // The "+" flag forces a sign: 3 gives "+3 dB", 0 gives "+0 dB", -6 gives "-6 dB".
            return fmt::format("{:+} dB", position);
        case EffectValueFormat::kDecibels:
            return fmt::format("{} dB", position);
        case EffectValueFormat::kTenthsHertz:
            return tenths(position) + " Hz";
        case EffectValueFormat::kTenthsRatio:
            return tenths(position) + ":1";
        case EffectValueFormat::kTenthsMilliseconds:
            return tenths(position) + " ms";
    }
    // Reached only for a value outside the listed enumerators, which shows as the plain number.
    return std::to_string(position);
}

}  // namespace tarvio
