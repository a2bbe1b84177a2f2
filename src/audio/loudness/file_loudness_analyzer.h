// FileLoudnessAnalyzer: integrated loudness, loudness range and true peak of
// a whole file, read once from a BlockReader through a LoudnessMeter,
// reporting progress as it goes and giving up when asked to.
//
// Threads: a worker thread (it reads and filters the whole file: never the
// render or the user-interface thread). The progress callback runs on it.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "audio/loudness/block_reader.h"
#include "audio/loudness/loudness_measurement.h"

namespace tarvio {

class FileLoudnessAnalyzer {
  public:
    /// Progress from 0 to 1; called about every `kProgressStep` of the file
    /// when its length is known.
    using Progress = std::function<void(double fraction)>;
    static constexpr double kProgressStep = 0.05;

    /// Measures what `reader` delivers. Absent when `cancel` became true;
    /// throws std::runtime_error when the file cannot be read.
    static std::optional<LoudnessMeasurement> measure(BlockReader& reader,
                                                      const Progress& progress = {},
                                                      const std::atomic<bool>* cancel = nullptr);

    /// Opens `path` with libsndfile and measures it. Absent when the file
    /// cannot be opened or read, or on `cancel`.
    static std::optional<LoudnessMeasurement> measure_file(
        const std::string& path, const Progress& progress = {},
        const std::atomic<bool>* cancel = nullptr);
};

}  // namespace tarvio
