/*
 * Runs a whole file through a LoudnessMeter block by block and returns integrated loudness,
 * loudness range and true peak in dB. measure() works on any BlockReader and reports intermediate
 * progress only when the length is known. measure_file() wraps it with a libsndfile reader and
 * turns open failures and exceptions into an absent result.
 */
#include "audio/loudness/file_loudness_analyzer.h"

#include <exception>
#include <vector>

#include "audio/loudness/loudness_meter.h"
#include "audio/loudness/sndfile_block_reader.h"

namespace tarvio {

namespace {

constexpr std::size_t kBlockFrames = 16384;

}  // namespace

std::optional<LoudnessMeasurement> FileLoudnessAnalyzer::measure(BlockReader& reader,
                                                                 const Progress& progress,
                                                                 const std::atomic<bool>* cancel) {
    LoudnessMeter meter(
        reader.channels(), reader.sample_rate(),
        LoudnessMeter::kIntegrated | LoudnessMeter::kTruePeak | LoudnessMeter::kRange);
    // The block holds kBlockFrames interleaved frames across all channels.
    std::vector<float> block(kBlockFrames * reader.channels());
    const std::int64_t total = reader.total_frames();
    std::int64_t done = 0;
    double reported = 0.0;
    if (progress)
        progress(0.0);
    for (;;) {
        // Cancel is checked before each block, so it takes effect within one block read.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        const std::size_t got = reader.read(block.data(), kBlockFrames);
        if (got == 0)
            break;
        meter.add(block.data(), got);
        done += static_cast<std::int64_t>(got);
        if (progress && total > 0) {
            const double fraction = static_cast<double>(done) / static_cast<double>(total);
            // Reports only in steps of at least kProgressStep and never 1.0 here: with 1,000,000
            // frames, the first report comes after the fourth block, at about 0.066.
            if (fraction - reported >= kProgressStep && fraction < 1.0) {
                reported = fraction;
                progress(fraction);
            }
        }
    }
    // 1.0 is reported at the end even when the length was unknown.
    if (progress)
        progress(1.0);
    return LoudnessMeasurement{meter.integrated(), meter.range(),
                               LoudnessMeter::to_db(meter.true_peak())};
}

std::optional<LoudnessMeasurement> FileLoudnessAnalyzer::measure_file(
    const std::string& path, const Progress& progress, const std::atomic<bool>* cancel) {
    try {
        auto reader = SndfileBlockReader::open(path);
        if (!reader)
            return std::nullopt;
        return measure(*reader, progress, cancel);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tarvio
