// The loudness of files: generated signals of known loudness and true peak
// measured through libsndfile and libebur128, the worker that measures on
// its own thread, and the cache that keeps results across runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "audio/audio_fixtures.h"
#include "audio/loudness/ffmpeg_block_reader.h"
#include "audio/loudness/file_loudness_analyzer.h"
#include "audio/loudness/file_loudness_worker.h"
#include "audio/loudness/loudness_cache.h"
#include "audio/loudness/sndfile_block_reader.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;

// Every generated file in these tests uses this rate.
constexpr int kRate = 48000;

// Converts dBFS to a linear amplitude: -23 dBFS gives 10^(-1.15), about 0.0708, and 0 dBFS gives
// 1.0.
float amplitude_of(double dbfs) {
    return static_cast<float>(std::pow(10.0, dbfs / 20.0));
}

/// A stereo sine written as a float WAV file.
std::filesystem::path sine_file(const test::TempDir& dir, const std::string& name, double dbfs,
                                double seconds = 20.0, double frequency = 1000.0) {
    // The default 20 seconds gives 960000 frames; writing the same name again replaces the file,
    // which the worker test relies on.
    const auto path = dir / name;
    test::write_sound_file(path,
                           test::sine(static_cast<std::size_t>(seconds * kRate), frequency, kRate,
                                      2, amplitude_of(dbfs)),
                           2, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    return path;
}

TEST(FileLoudness, StereoSinesReadTheirLevelInLufs) {
    test::TempDir dir("tarvio-loudness");
    // A 1 kHz sine at L dBFS on both channels reads L LUFS (the
    // recommendation's own calibration); its true peak is its peak.
    for (const double level : {-23.0, -33.0, -13.0}) {
        SCOPED_TRACE(level);
        const auto path = sine_file(dir, "sine.wav", level);
        // An empty optional would mean the file could not be measured, which the assertion rules
        // out.
        const auto result = FileLoudnessAnalyzer::measure_file(path.string());
        ASSERT_TRUE(result.has_value());
        EXPECT_NEAR(result->integrated_lufs, level, 0.1);
        EXPECT_NEAR(result->true_peak_dbtp, level, 0.2);
        EXPECT_NEAR(result->range_lu, 0.0, 0.1);  // a steady tone has no range
    }
}

TEST(FileLoudness, TruePeakBetweenSamplesIsFound) {
    test::TempDir dir("tarvio-loudness");
    // A quarter of the sample rate, started at 45 degrees: every sample sits
    // at +-0.707 of the wave's peak, which lies between two samples.
    const std::size_t frames = 10 * kRate;
    const float peak = 0.5f;
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Samples fall at 45, 135, 225 and 315 degrees, each at 0.707 of the peak: 0.354, about
        // -9.0 dBFS, against a true peak of 0.5, about -6.0 dB, a 3 dB gap that the test requires
        // to exceed 2 dB.
        const auto v = static_cast<float>(peak * std::sin(M_PI / 2.0 * i + M_PI / 4.0));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    const auto path = dir / "between.wav";
    test::write_sound_file(path, samples, 2, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto result = FileLoudnessAnalyzer::measure_file(path.string());
    ASSERT_TRUE(result.has_value());
    const double sample_peak_db = 20.0 * std::log10(peak * std::sqrt(0.5));
    const double true_peak_db = 20.0 * std::log10(peak);
    EXPECT_NEAR(result->true_peak_dbtp, true_peak_db, 0.2);
    EXPECT_GT(result->true_peak_dbtp, sample_peak_db + 2.0);
}

TEST(FileLoudness, MonoCountsOnBothSpeakersAndSilenceHasNoLoudness) {
    test::TempDir dir("tarvio-loudness");
    const auto mono = dir / "mono.wav";
    // A one-channel sine at -23 dBFS, stored as 24-bit PCM, is expected to read -23 LUFS just like
    // the stereo one, so its single channel counts for both sides.
    test::write_sound_file(mono, test::sine(10 * kRate, 1000.0, kRate, 1, amplitude_of(-23.0)), 1,
                           kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const auto mono_result = FileLoudnessAnalyzer::measure_file(mono.string());
    ASSERT_TRUE(mono_result.has_value());
    EXPECT_NEAR(mono_result->integrated_lufs, -23.0, 0.1);

    const auto silent = dir / "silent.wav";
    // Two seconds of stereo zeros, 2 * kRate frames of two samples, as 16-bit PCM.
    test::write_sound_file(silent, std::vector<float>(2 * kRate * 2, 0.0f), 2, kRate,
                           SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto silent_result = FileLoudnessAnalyzer::measure_file(silent.string());
    // Silence is still a measurement, not a failure: it yields a value whose loudness and true
    // peak are not finite.
    ASSERT_TRUE(silent_result.has_value());
    EXPECT_FALSE(std::isfinite(silent_result->integrated_lufs));
    EXPECT_FALSE(std::isfinite(silent_result->true_peak_dbtp));
}

TEST(FileLoudness, UnreadableFilesGiveNothingAndProgressRunsToTheEnd) {
    test::TempDir dir("tarvio-loudness");
    test::write_file(dir / "text.wav", "not a sound file");
    EXPECT_FALSE(FileLoudnessAnalyzer::measure_file((dir / "text.wav").string()).has_value());
    EXPECT_FALSE(FileLoudnessAnalyzer::measure_file((dir / "missing.wav").string()).has_value());

    const auto path = sine_file(dir, "long.wav", -20.0, 30.0);
    std::vector<double> steps;
    auto reader = SndfileBlockReader::open(path.string());
    ASSERT_TRUE(reader);
    // The progress callback receives fractions that start at 0, end at 1 and never fall, with at
    // least ten steps for 30 seconds.
    ASSERT_TRUE(FileLoudnessAnalyzer::measure(*reader, [&](double f) { steps.push_back(f); }));
    ASSERT_GE(steps.size(), 10u);
    EXPECT_EQ(steps.front(), 0.0);
    EXPECT_EQ(steps.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));

    std::atomic<bool> cancel{true};
    reader = SndfileBlockReader::open(path.string());
    // The cancel flag is already set before measuring starts, so no result comes back; the empty
    // braces mean no progress callback.
    EXPECT_FALSE(FileLoudnessAnalyzer::measure(*reader, {}, &cancel).has_value());
}

TEST(FileLoudness, FilesLibsndfileCannotReadAreDecodedByFfmpeg) {
    test::TempDir dir("tarvio-loudness");
    const auto wav = sine_file(dir, "tone.wav", -23.0, 10.0);
    const auto m4a = dir / "tone.m4a";
    test::ffmpeg_encode(wav, m4a, "-c:a aac -b:a 256k");
    // The AAC file does not open through libsndfile, so it needs the ffmpeg reader.
    ASSERT_FALSE(SndfileBlockReader::open(m4a.string()));
    auto reader = FfmpegBlockReader::open(m4a.string());
    ASSERT_TRUE(reader);
    const auto result = FileLoudnessAnalyzer::measure(*reader);
    ASSERT_TRUE(result.has_value());
    // A lossy codec shifts the level slightly, hence 0.2 rather than 0.1.
    EXPECT_NEAR(result->integrated_lufs, -23.0, 0.2);  // through a lossy codec

    test::write_file(dir / "text.m4a", "not a sound file");
    reader = FfmpegBlockReader::open((dir / "text.m4a").string());
    ASSERT_TRUE(reader);
    // The ffmpeg reader opens a text file without complaint, and the failure surfaces as an
    // exception from measure, whereas measure_file gave an empty result for a bad file.
    EXPECT_THROW(FileLoudnessAnalyzer::measure(*reader), std::runtime_error);
}

// The range is fixed at 4.0 LU; fields run integrated, range, true peak.
LoudnessMeasurement measurement(double integrated, double peak) {
    return LoudnessMeasurement{integrated, 4.0, peak};
}

TEST(LoudnessCacheFile, KeepsMeasurementsPerVersionOfAFile) {
    test::TempDir dir("tarvio-loudness");
    const auto audio = dir / "a.wav";
    test::write_file(audio, "first");
    const auto file = dir / LoudnessCache::kFileName;
    const auto key = LoudnessCache::key_of(audio.string());
    ASSERT_TRUE(key);
    {
        LoudnessCache cache(file);
        cache.load();
        EXPECT_FALSE(cache.find(*key));
        // A store reporting success lets the second cache object, built after this scope ends,
        // find the entry from the file alone.
        ASSERT_TRUE(cache.store(*key, measurement(-18.5, -0.7)));
    }
    LoudnessCache again(file);
    again.load();
    const auto found = again.find(*key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->integrated_lufs, -18.5);
    EXPECT_EQ(found->true_peak_dbtp, -0.7);

    // Another size or time is another version of the file.
    auto other_size = *key;
    // The key holds path, size and modification time in nanoseconds, and changing either number by
    // one misses.
    other_size.size += 1;
    EXPECT_FALSE(again.find(other_size));
    auto other_time = *key;
    other_time.mtime_ns += 1;
    EXPECT_FALSE(again.find(other_time));
    EXPECT_FALSE(LoudnessCache::key_of((dir / "missing.wav").string()));
}

TEST(LoudnessCacheFile, SilenceSurvivesTheFileAndADamagedFileIsRebuilt) {
    test::TempDir dir("tarvio-loudness");
    const auto file = dir / LoudnessCache::kFileName;
    const LoudnessCache::FileKey key{"/music/silence.wav", 10, 20};
    {
        LoudnessCache cache(file);
        cache.load();
        // Negative infinity has to be written and read back intact, so silent files need not be
        // measured again.
        cache.store(key, measurement(-INFINITY, -INFINITY));
    }
    {
        LoudnessCache cache(file);
        cache.load();
        const auto found = cache.find(key);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->integrated_lufs, -INFINITY);
    }
    // Three damaged contents: a path of the wrong type, bytes that are not JSON, and an empty
    // file; each loads as an empty cache, and the next store rewrites a file that reads back.
    for (const std::string& damage : {std::string("{\"version\": 1, \"files\": [{\"path\": 3}]}"),
                                      std::string("\x01\x02 not json"), std::string()}) {
        test::write_file(file, damage);
        LoudnessCache cache(file);
        cache.load();
        EXPECT_EQ(cache.size(), 0u);
        ASSERT_TRUE(cache.store(key, measurement(-20.0, -3.0)));
        LoudnessCache reread(file);
        reread.load();
        EXPECT_TRUE(reread.find(key));
    }
}

TEST(LoudnessCacheFile, KeepsTheMostRecentlyUsedWithinItsLimit) {
    // With an empty path, the test looks only at the entries held in memory.
    LoudnessCache cache{std::filesystem::path()};
    cache.load();
    const LoudnessCache::FileKey first{"/first", 1, 1};
    cache.store(first, measurement(-20.0, -3.0));
    for (std::size_t i = 0; i < LoudnessCache::kMaxEntries; ++i) {
        // Looking up "/first" before "/f10" is stored makes it more recent than "/f0" to "/f9", so
        // when kMaxEntries + 1 entries compete, the oldest, "/f0", is dropped instead.
        if (i == 10) {
            EXPECT_TRUE(cache.find(first));  // used again: kept
        }
        cache.store({"/f" + std::to_string(i), 1, 1}, measurement(-20.0, -3.0));
    }
    EXPECT_EQ(cache.size(), LoudnessCache::kMaxEntries);
    EXPECT_TRUE(cache.find(first));
    EXPECT_FALSE(cache.find({"/f0", 1, 1}));
}

// Collects on_measured calls under a mutex because the worker reports from its own thread; at
// returns a copy, so no reference into the growing vector escapes.
class WorkerResults {
  public:
    void attach(FileLoudnessWorker& worker) {
        worker.on_measured = [this](const std::string& path,
                                    const std::optional<LoudnessMeasurement>& result) {
            std::lock_guard<std::mutex> lock(mutex_);
            results_.emplace_back(path, result);
        };
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.size();
    }
    std::pair<std::string, std::optional<LoudnessMeasurement>> at(std::size_t i) {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.at(i);
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::optional<LoudnessMeasurement>>> results_;
};

TEST(FileLoudnessWorkerThread, MeasuresOnceAndAgainWhenTheFileChanges) {
    test::TempDir dir("tarvio-loudness");
    const auto path = sine_file(dir, "tone.wav", -23.0, 5.0);
    auto cache = std::make_shared<LoudnessCache>(dir / LoudnessCache::kFileName);
    std::atomic<int> opened{0};
    FileLoudnessWorker worker(cache, [&](const std::string& p) -> std::unique_ptr<BlockReader> {
        ++opened;
        return SndfileBlockReader::open(p);
    });
    WorkerResults results;
    results.attach(worker);

    worker.request(path.string());
    ASSERT_TRUE(test::wait_until([&] { return results.count() == 1; }, 20s));
    ASSERT_TRUE(results.at(0).second);
    EXPECT_NEAR(results.at(0).second->integrated_lufs, -23.0, 0.1);
    worker.request(path.string());  // the same file: from the cache
    ASSERT_TRUE(test::wait_until([&] { return results.count() == 2; }, 20s));
    // The second request for the unchanged file is answered from the cache, so the reader is
    // opened only once, though a result is still reported.
    EXPECT_EQ(opened.load(), 1);

    // The file is rewritten louder, with a later time.
    sine_file(dir, "tone.wav", -13.0, 5.0);
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
    worker.request(path.string());
    ASSERT_TRUE(test::wait_until([&] { return results.count() == 3; }, 20s));
    EXPECT_EQ(opened.load(), 2);
    ASSERT_TRUE(results.at(2).second);
    EXPECT_NEAR(results.at(2).second->integrated_lufs, -13.0, 0.1);

    worker.request((dir / "missing.wav").string());
    ASSERT_TRUE(test::wait_until([&] { return results.count() == 4; }, 20s));
    // A missing file is still reported, with an empty result.
    EXPECT_FALSE(results.at(3).second);
}

}  // namespace
}  // namespace tarvio
