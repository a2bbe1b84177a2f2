// The WAV writer on its own: headers kept up to date while the file is
// written (what a killed program leaves behind), the continuation in
// name_2.wav, ... at the size limit, and the repair of a header that a
// program did not finish.
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/decoding/pcm_conversion.h"
#include "audio/recording/recorder.h"
#include "audio/recording/wav_file_sink.h"
#include "audio/recording/wav_header.h"
#include "audio/recording/wav_header_repair.h"
#include "audio/recording/recorder_test_support.h"
#include "support/temp_dir.h"

namespace tarvio {
namespace {

using test::frame_numbers;
using test::numbered_frames;
using test::read_wav;
using test::runs_from;
using test::TempDir;

// Low rate and 1000-frame blocks keep the files small; one block is 1000 stereo frames.
constexpr int kRate = 8000;
constexpr std::size_t kBlock = 1000;

// Numbered frames as little-endian 16-bit PCM: 2 bytes per sample, so 1000 frames give 4000 bytes.
std::vector<std::uint8_t> pcm16(std::uint64_t first, std::size_t frames) {
    const auto block = numbered_frames(first, frames);
    std::vector<std::uint8_t> bytes(block.size() * 2);
    convert_float_to_pcm(block.data(), block.size(), 16, bytes.data());
    return bytes;
}

TEST(WavFileSink, AFileLeftOpenReadsBackUpToTheLastHeaderUpdate) {
    TempDir dir;
    std::string error;
    WavFileSink::Options options;
    options.header_interval = std::chrono::milliseconds(0);  // after every write
    auto sink = WavFileSink::open(dir / "open.wav", 2, kRate, 16, error, options);
    ASSERT_TRUE(sink) << error;
    for (std::uint64_t b = 0; b < 5; ++b) {
        const auto bytes = pcm16(b * kBlock, kBlock);
        ASSERT_EQ(sink->write(bytes.data(), bytes.size()).status, RecordingSink::Status::ok);
    }
    // The file as a killed program would leave it: never closed.
    std::filesystem::copy_file(dir / "open.wav", dir / "left.wav");
    // The copy is read, not the open file, so only header updates already made count; with an
    // update after every write it must list all 5000 frames from 0.
    auto wav = read_wav(dir / "left.wav");
    ASSERT_TRUE(wav);
    auto numbers = frame_numbers(wav->samples);
    EXPECT_EQ(numbers.size(), 5 * kBlock);
    EXPECT_TRUE(runs_from(numbers, 0));
    // close reports an error text; empty means it succeeded.
    EXPECT_EQ(sink->close(), "");
}

// Number 1 is the path unchanged; later numbers add "_n" before the extension in the same folder.
TEST(WavFileSink, NumberedPathsKeepTheFolderAndExtension) {
    const std::filesystem::path first = "/shows/recording_20250131_120000.wav";
    EXPECT_EQ(WavFileSink::numbered_path(first, 1), first);
    EXPECT_EQ(WavFileSink::numbered_path(first, 2), "/shows/recording_20250131_120000_2.wav");
    EXPECT_EQ(WavFileSink::numbered_path(first, 13), "/shows/recording_20250131_120000_13.wav");
}

TEST(Recorder, AWavRecordingAtTheSizeLimitGoesOnInNumberedFilesWithoutLosingAFrame) {
    struct Case {
        int bit_depth;
        std::uint64_t limit;  // file bytes, header included
    };
    // 16 bit: 2.5 blocks a file; 24 bit: a limit inside a frame.
    const Case cases[] = {{16, 44 + 2500 * 4}, {24, 44 + 1700 * 6 + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bit_depth);
        TempDir dir;
        Recorder recorder(kRate, 2, c.bit_depth, "wav", 192, 0);
        recorder.set_wav_file_limit(c.limit);
        std::mutex mutex;
        std::vector<std::pair<std::string, std::string>> continued;
        recorder.on_recording_continued = [&](const std::string& finished,
                                              const std::string& next) {
            std::lock_guard<std::mutex> lock(mutex);
            continued.emplace_back(finished, next);
        };
        std::string stopped;
        recorder.on_recording_stopped = [&](const std::string& path, std::int64_t) {
            stopped = path;
        };
        ASSERT_TRUE(recorder.start_recording((dir / "show.wav").string()));
        for (std::uint64_t b = 0; b < 7; ++b) {
            auto block = numbered_frames(b * kBlock, kBlock);
            recorder.push_block(block.data(), kBlock);
        }
        ASSERT_TRUE(recorder.stop_recording());
        // All 7000 frames count as recorded, however many files they were spread over.
        EXPECT_EQ(recorder.frames_recorded(), 7 * static_cast<std::int64_t>(kBlock));

        const std::uint64_t per_file = (c.limit - 44) / (c.bit_depth / 8 * 2);
        // Rounding up: (7000 + 2499) / 2500 = 3 files for 16 bit.
        const std::size_t files = (7 * kBlock + per_file - 1) / per_file;
        std::vector<std::optional<std::uint64_t>> all;
        for (std::size_t n = 1; n <= files; ++n) {
            const auto path = WavFileSink::numbered_path(dir / "show.wav", static_cast<int>(n));
            SCOPED_TRACE(path.string());
            // No file may pass the limit, header included.
            EXPECT_LE(std::filesystem::file_size(path), c.limit);
            auto wav = read_wav(path);
            ASSERT_TRUE(wav);
            auto numbers = frame_numbers(wav->samples);
            // Every file but the last is full; the last holds what remains, 7000 − 2 × 2500 = 2000
            // at 16 bit.
            EXPECT_EQ(numbers.size(), n < files ? per_file : 7 * kBlock - (files - 1) * per_file);
            all.insert(all.end(), numbers.begin(), numbers.end());
        }
        // One file past the expected count must not exist, so the cuts made no empty extra file.
        EXPECT_FALSE(std::filesystem::exists(
            WavFileSink::numbered_path(dir / "show.wav", static_cast<int>(files + 1))));
        EXPECT_EQ(all.size(), 7 * kBlock);
        EXPECT_TRUE(runs_from(all, 0)) << "no frame lost or repeated across the cuts";

        // One continuation per cut, each naming the finished file and the one that follows it.
        ASSERT_EQ(continued.size(), files - 1);
        for (std::size_t i = 0; i < continued.size(); ++i) {
            EXPECT_EQ(continued[i].first,
                      WavFileSink::numbered_path(dir / "show.wav", static_cast<int>(i + 1)));
            EXPECT_EQ(continued[i].second,
                      WavFileSink::numbered_path(dir / "show.wav", static_cast<int>(i + 2)));
        }
        // The stop reports the last file, not the first name.
        EXPECT_EQ(stopped, continued.back().second);
    }
}

TEST(WavHeaderRepair, SizesAreSetToTheWholeFramesTheFileHolds) {
    WavHeader header;
    header.channels = 2;
    header.sample_rate = kRate;
    header.bits = 16;
    const auto frames = pcm16(0, 300);
    const std::string samples(frames.begin(), frames.end());
    // A header declaring `declared` data bytes, followed by whatever bytes `tail` holds.
    auto file_with = [&](std::uint32_t declared, const std::string& tail) {
        header.data_bytes = declared;
        const auto bytes = header.bytes();
        return std::string(bytes.begin(), bytes.end()) + tail;
    };

    struct Case {
        const char* name;
        std::string contents;  // empty: no file
        WavHeaderRepair::Outcome outcome;
        std::uint64_t frames;
    };
    // 300 frames are 1200 data bytes. A header of 0 or 400 gets rewritten; in the second case 3
    // stray bytes after the last whole frame are cut off too. A header already declaring 1200, or
    // a header with no data, stays intact.
    const Case cases[] = {
        {"sizes of an unfinished file", file_with(0, samples), WavHeaderRepair::Outcome::repaired,
         300},
        {"a part frame at the end", file_with(400, samples + "xyz"),
         WavHeaderRepair::Outcome::repaired, 300},
        {"a finished file", file_with(1200, samples), WavHeaderRepair::Outcome::intact, 300},
        {"no samples yet", file_with(0, ""), WavHeaderRepair::Outcome::intact, 0},
        {"not a WAV file", "ID3 this is an mp3 file, not a wav file at all, no no",
         WavHeaderRepair::Outcome::not_wav, 0},
        {"a short file", "RIFF", WavHeaderRepair::Outcome::not_wav, 0},
        {"no file", "", WavHeaderRepair::Outcome::missing, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir / "take.wav";
        // The "no file" case leaves the path absent, which must give missing.
        if (!c.contents.empty())
            test::write_file(path, c.contents);
        const auto result = WavHeaderRepair::repair(path);
        EXPECT_EQ(result.outcome, c.outcome) << result.error;
        EXPECT_EQ(result.frames, c.frames);
        if (c.outcome == WavHeaderRepair::Outcome::repaired ||
            c.outcome == WavHeaderRepair::Outcome::intact) {
            // Repaired or intact, the file ends after its whole frames: 44 + 300 × 4 = 1244 bytes.
            EXPECT_EQ(std::filesystem::file_size(path), 44 + c.frames * 4);
            auto wav = read_wav(path);
            ASSERT_TRUE(wav);
            EXPECT_TRUE(runs_from(frame_numbers(wav->samples), 0));
            EXPECT_EQ(wav->samples.size(), c.frames * 2);
        } else if (!c.contents.empty()) {
            // Files that are not WAV must come out byte for byte unchanged.
            EXPECT_EQ(test::read_file(path), c.contents) << "left alone";
        }
    }
}

}  // namespace
}  // namespace tarvio
