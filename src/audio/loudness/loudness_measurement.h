// LoudnessMeasurement: what the analysis of one file gives: integrated
// loudness (LUFS), loudness range (LU) and true peak (dBTP). A plain value,
// copied between threads.
#pragma once

namespace tarvio {

struct LoudnessMeasurement {
    /// Integrated loudness in LUFS; -inf (or below -70) for silence.
    double integrated_lufs = 0.0;
    /// Loudness range in LU.
    double range_lu = 0.0;
    /// The highest true peak over the channels, in dBTP; -inf for silence.
    double true_peak_dbtp = 0.0;
};

}  // namespace tarvio
