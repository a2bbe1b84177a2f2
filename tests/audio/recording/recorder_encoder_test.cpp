// Recorder with ffmpeg encoders: the command line, the encoded files as
// ffprobe sees them, and an encoder that stops reading or goes away.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/recording/recorder.h"
#include "audio/recording/recorder_test_support.h"
#include "support/fake_program.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using test::TempDir;
using test::wait_until;

// Stereo sine blocks, phase kept from block to block.
struct SineFeeder {
    // Samples are generated at recorder.sample_rate, so the tone fits whatever rate the recorder
    // was built with.
    Recorder& recorder;
    double frequency = 1000.0;
    std::size_t block = 2048;
    // Frames pushed so far; it carries the sine phase from call to call and gives the total that
    // the recorded frame count is checked against.
    std::uint64_t frame = 0;

    void seconds(double s) {
        std::vector<float> samples(block * 2);
        const auto total = static_cast<std::uint64_t>(s * recorder.sample_rate);
        // Only whole blocks are pushed until done reaches total. So 1 s at 48000 Hz is 24 blocks
        // of 2048, which makes 49152 frames, not 48000.
        for (std::uint64_t done = 0; done < total; done += block) {
            for (std::size_t i = 0; i < block; ++i) {
                const double t = static_cast<double>(frame + i) / recorder.sample_rate;
                // Both channels get the same sample, at half of full scale.
                samples[2 * i] = samples[2 * i + 1] =
                    static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * t));
            }
            recorder.push_block(samples.data(), block);
            frame += block;
        }
    }
};

// Input is always s16le from pipe:0 at the given rate and channel count. mp3 and opus pass the
// bitrate as "-b:a Nk", while flac gets a compression level and no bitrate. The output path is
// passed unchanged, even when its extension names another format.
TEST(RecorderEncoder, CommandLineFollowsTheFormat) {
    struct Case {
        const char* format;
        int bitrate;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"mp3",
         192,
         {"ffmpeg", "-y", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:0", "-acodec",
          "libmp3lame", "-b:a", "192k", "-flush_packets", "1", "/r/x.mp3"}},
        {"opus",
         64,
         {"ffmpeg", "-y", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:0", "-acodec",
          "libopus", "-b:a", "64k", "-flush_packets", "1", "/r/x.mp3"}},
        {"flac",
         192,
         {"ffmpeg", "-y", "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:0", "-acodec",
          "flac", "-compression_level", "5", "-flush_packets", "1", "/r/x.mp3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Recorder::encoder_command(*find_recording_format(c.format), 48000, 2, c.bitrate,
                                            "/r/x.mp3"),
                  c.expected);
    }
}

TEST(RecorderEncoder, EncodedFilesHoldThePreRollAndTheLiveAudio) {
    struct Case {
        const char* format;
        const char* format_name;
        const char* codec_name;
    };
    const Case cases[] = {
        {"mp3", "mp3", "mp3"},
        {"ogg", "ogg", "vorbis"},
        {"opus", "ogg", "opus"},
        {"flac", "flac", "flac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        Recorder recorder(48000, 2, 16, c.format, 128, 30);
        recorder.set_ffmpeg_available(true);
        SineFeeder feed{recorder};
        // This second is fed before start_recording, yet the file must hold it too.
        feed.seconds(1);
        // An empty first argument and a directory as the second leave the file name to the
        // recorder; its extension must still match the format.
        ASSERT_TRUE(recorder.start_recording("", dir.path().string()));
        EXPECT_EQ(std::filesystem::path(recorder.output_file()).extension(),
                  std::string(".") + c.format);
        feed.seconds(1);
        const std::string path = recorder.output_file();
        std::int64_t frames = 0;
        // Set before the stop so that it captures the frame count the stop reports.
        recorder.on_recording_stopped = [&](const std::string&, std::int64_t n) { frames = n; };
        ASSERT_TRUE(recorder.stop_recording());
        // Both seconds count: 2 × 49152 = 98304 frames.
        EXPECT_EQ(static_cast<std::uint64_t>(frames), feed.frame);

        const auto info = test::probe(path);
        ASSERT_TRUE(info.contains("streams")) << info.dump();
        EXPECT_EQ(info["format"]["format_name"], c.format_name);
        EXPECT_EQ(info["streams"][0]["codec_name"], c.codec_name);
        EXPECT_EQ(info["streams"][0]["sample_rate"], "48000");
        EXPECT_EQ(info["streams"][0]["channels"], 2);
        // Everything fed (whole blocks: a little over 2 s), give or take
        // the encoder's padding.
        const double expected = static_cast<double>(feed.frame) / 48000;
        // 98304 / 48000 gives 2.048 s expected, with one block (about 0.043 s) of leeway.
        EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), expected,
                    2048.0 / 48000)
            << info.dump();
    }
}

TEST(RecorderEncoder, EncodedFilesGrowWhileRecording) {
    // Three seconds of a tone are some 16 KiB of Ogg Vorbis: the file must
    // hold them while the recording runs, not only after its end.
    for (const char* format : {"ogg", "mp3", "opus", "flac"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        Recorder recorder(48000, 2, 16, format, 192, 0);
        recorder.set_ffmpeg_available(true);
        ASSERT_TRUE(recorder.start_recording("", dir.path().string()));
        const std::filesystem::path path = recorder.output_file();
        SineFeeder feed{recorder};
        feed.seconds(3);
        // Polls for up to 30 s, and the recording must still be running afterwards. Output
        // therefore has to reach the disk during the recording, not only at its stop.
        EXPECT_TRUE(wait_until(
            [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(path, error);
                return !error && size > 4096;
            },
            std::chrono::seconds(30)))
            << "the file still holds " << std::filesystem::file_size(path) << " bytes";
        EXPECT_TRUE(recorder.is_recording());
        ASSERT_TRUE(recorder.stop_recording());
    }
}

TEST(RecorderEncoder, AnEncoderThatStopsReadingCostsCountedBlocksAndItsEndStopsTheRecording) {
    TempDir dir;
    // At 8000 Hz, 15 s are 59 blocks of 2048, so 120832 frames.
    Recorder recorder(8000, 2, 16, "mp3", 192, 0);  // asks for the real ffmpeg first
    recorder.set_ffmpeg_available(true);
    // A stand-in ffmpeg that never reads its input.
    test::FakeProgram fake(dir.path(), "ffmpeg", "echo $$ > \"$FAKE_PID\"\nexec sleep 60");
    std::mutex mutex;
    std::vector<std::string> errors;
    // Errors may arrive from another thread, hence the mutex around the list.
    recorder.on_error = [&](const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(message);
    };
    bool stopped_called = false;
    recorder.on_recording_stopped = [&](const std::string&, std::int64_t) {
        stopped_called = true;
    };

    ASSERT_TRUE(recorder.start_recording((dir / "x.mp3").string()));
    SineFeeder feed{recorder};
    // More than the pipe and the 10 s of room for live audio hold.
    feed.seconds(15);
    // Dropped frames are counted, but the recording keeps running.
    EXPECT_GT(recorder.frames_lost(), 0u);
    EXPECT_TRUE(recorder.is_recording());

    ::kill(fake.pid(), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return !recorder.is_recording(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(wait_until(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return errors.size() >= 2;
        },
        std::chrono::seconds(10)));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The two errors may come in either order, so each is matched by prefix; rfind from 0
        // matches only at the start of a message.
        const auto reported = [&](const std::string& start) {
            return std::any_of(errors.begin(), errors.end(),
                               [&](const std::string& e) { return e.rfind(start, 0) == 0; });
        };
        EXPECT_TRUE(reported("Error during recording: the encoder has ended"));
        EXPECT_TRUE(reported("Error during recording: writing fell behind, "));
    }
    // After the recording has ended by itself, a stop returns false and on_recording_stopped is
    // not called.
    EXPECT_FALSE(recorder.stop_recording());
    EXPECT_FALSE(stopped_called);

    // Back to buffering, and the next recording starts afresh.
    recorder.set_pre_roll_seconds(30);
    feed.seconds(1);
    EXPECT_GT(recorder.get_pre_roll_buffer_fill(), 0.0);
    recorder.set_format("wav");
    ASSERT_TRUE(recorder.start_recording((dir / "y.wav").string()));
    ASSERT_TRUE(recorder.stop_recording());
    EXPECT_TRUE(stopped_called);
}

}  // namespace
}  // namespace tarvio
