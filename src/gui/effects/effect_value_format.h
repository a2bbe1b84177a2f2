// EffectValueFormat: how an effect slider's position is shown beside it and
// read by a screen reader ("33%", "300 ms", "+3 dB", "1.0 Hz", "4.0:1").
//
// Threads: any thread (pure functions).
#pragma once

#include <string>

namespace tarvio {

enum class EffectValueFormat {
    kPercent,             ///< "{v}%"
    kMilliseconds,        ///< "{v} ms"
    kSignedDecibels,      ///< "+{v} dB" for zero and above, "-{v} dB" below
    kDecibels,            ///< "{v} dB"
    kTenthsHertz,         ///< "{v/10} Hz", one decimal
    kTenthsRatio,         ///< "{v/10}:1", one decimal
    kTenthsMilliseconds,  ///< "{v/10} ms", one decimal
};

/// The text shown for slider position `position`.
std::string format_effect_value(EffectValueFormat format, int position);

}  // namespace tarvio
