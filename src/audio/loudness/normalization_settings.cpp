/*
 * Reads and writes the four normalisation keys of section Audio, each read falling back to the
 * struct's own default. It also turns a LoudnessMeasurement into a gain: the gap to the target,
 * lowered to the true-peak headroom and capped at max_gain_db. gain_factor converts that dB value
 * to a linear factor.
 */
#include "audio/loudness/normalization_settings.h"

#include <algorithm>
#include <cmath>

#include "config/config_manager.h"

namespace tarvio {

namespace {

constexpr const char* kSection = "Audio";

}  // namespace

NormalizationSettings NormalizationSettings::from(const ConfigManager& settings) {
    NormalizationSettings result;
    result.enabled = settings.getboolean(kSection, "loudness_normalization", result.enabled);
    result.target_lufs = settings.getfloat(kSection, "loudness_target_lufs", result.target_lufs);
    result.max_gain_db = settings.getfloat(kSection, "loudness_max_gain_db", result.max_gain_db);
    result.true_peak_ceiling_dbtp =
        settings.getfloat(kSection, "true_peak_ceiling_dbtp", result.true_peak_ceiling_dbtp);
    return result;
}

void NormalizationSettings::store(ConfigManager& settings) const {
    settings.set(kSection, "loudness_normalization", enabled);
    settings.set(kSection, "loudness_target_lufs", target_lufs);
    settings.set(kSection, "loudness_max_gain_db", max_gain_db);
    settings.set(kSection, "true_peak_ceiling_dbtp", true_peak_ceiling_dbtp);
}

double NormalizationSettings::gain_db(const std::optional<LoudnessMeasurement>& measurement) const {
    if (!enabled || !measurement || !std::isfinite(measurement->integrated_lufs))
        return 0.0;
    // With the defaults, a file at -30 LUFS peaking at -6 dBTP gets 7 dB, cut to the 5 dB of
    // headroom; at -16 LUFS it gets -7 dB. max_gain_db caps only boosts.
    double gain = target_lufs - measurement->integrated_lufs;
    if (std::isfinite(measurement->true_peak_dbtp))
        gain = std::min(gain, true_peak_ceiling_dbtp - measurement->true_peak_dbtp);
    return std::min(gain, max_gain_db);
}

double NormalizationSettings::gain_factor(
    const std::optional<LoudnessMeasurement>& measurement) const {
    // 0 dB gives a factor of 1.0 and -6 dB about 0.501.
    return std::pow(10.0, gain_db(measurement) / 20.0);
}

}  // namespace tarvio
