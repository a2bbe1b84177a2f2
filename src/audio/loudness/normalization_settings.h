// NormalizationSettings: section Audio's loudness normalisation of file
// decks, read and written whole, and the gain it gives a measured file.
//
// Threads: a plain value; copy it between threads.
#pragma once

#include <optional>

#include "audio/loudness/loudness_measurement.h"

namespace tarvio {

class ConfigManager;

struct NormalizationSettings {
    bool enabled = false;
    double target_lufs = -23.0;
    double max_gain_db = 12.0;
    double true_peak_ceiling_dbtp = -1.0;

    /// From section Audio (loudness_normalization, loudness_target_lufs,
    /// loudness_max_gain_db, true_peak_ceiling_dbtp).
    static NormalizationSettings from(const ConfigManager& settings);
    /// Writes the four keys back.
    void store(ConfigManager& settings) const;

    /// The gain in dB for a file: target - integrated loudness, lowered so
    /// that the file's true peak after the gain stays at or under the
    /// ceiling, and never above max_gain_db. 0 dB when switched off, when
    /// the file is not measured, or when it is silent (no loudness).
    double gain_db(const std::optional<LoudnessMeasurement>& measurement) const;
    /// gain_db as a factor.
    double gain_factor(const std::optional<LoudnessMeasurement>& measurement) const;

    bool operator==(const NormalizationSettings&) const = default;
};

}  // namespace tarvio
