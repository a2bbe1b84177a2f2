// Recordings left by a program killed with SIGKILL while recording: a child
// process records six seconds in real time and is killed; the WAV file then
// reads as a valid WAV holding everything up to its last header update,
// and the encoded files, finished by ffmpeg when its input closed, read
// back with their six seconds.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "audio/recording/recorder.h"
#include "audio/recording/recorder_test_support.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using test::frame_numbers;
using test::numbered_frames;
using test::read_wav;
using test::runs_from;
using test::TempDir;
using test::wait_until;

constexpr int kRate = 48000;
constexpr std::size_t kBlock = kRate / 10;
constexpr std::int64_t kFrames = 6 * kRate;

// The child: records six seconds in real time, tells the parent through
// `done_fd` once all of it has reached the file or the encoder, then waits
// to be killed.
[[noreturn]] void record_then_wait(const std::filesystem::path& path, const std::string& format,
                                   int done_fd) {
    Recorder recorder(kRate, 2, 16, format, 192, 0);
    if (!recorder.start_recording(path.string()))
        _exit(2);
    for (std::int64_t next = 0; next < kFrames; next += kBlock) {
        auto block = numbered_frames(static_cast<std::uint64_t>(next), kBlock);
        recorder.push_block(block.data(), kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    while (recorder.frames_recorded() < kFrames)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const char done = 'd';
    if (::write(done_fd, &done, 1) != 1)
        _exit(3);
    for (;;)
        ::pause();
}

std::uint32_t declared_data_bytes(const std::filesystem::path& path) {
    const std::string bytes = test::read_file(path);
    if (bytes.size() < 44)
        return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + 40, 4);  // little-endian machines
    return value;
}

double probed_duration(const std::filesystem::path& path) {
    auto info = test::probe(path);
    if (!info.contains("format") || !info["format"].contains("duration"))
        return 0.0;
    return std::stod(info["format"]["duration"].get<std::string>());
}

TEST(RecorderKilled, FilesLeftBehindAreReadable) {
    for (const std::string format : {"wav", "mp3", "ogg", "opus", "flac"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const auto path = dir / ("take." + format);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            record_then_wait(path, format, fds[1]);
        }
        ::close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        const bool recorded = ::poll(&ready, 1, 120000) == 1;
        ::close(fds[0]);
        if (recorded && format == "wav") {
            // The header catches up with the samples while the writer idles.
            EXPECT_TRUE(wait_until([&] { return declared_data_bytes(path) == kFrames * 4; },
                                   std::chrono::seconds(30)));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(recorded) << "the child did not record (status " << status << ")";
        ASSERT_TRUE(WIFSIGNALED(status));

        if (format == "wav") {
            auto wav = read_wav(path);
            ASSERT_TRUE(wav);
            auto numbers = frame_numbers(wav->samples);
            EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kFrames));
            EXPECT_TRUE(runs_from(numbers, 0));
        } else {
            // ffmpeg, left with a closed input, finishes the file on its own.
            EXPECT_TRUE(
                wait_until([&] { return probed_duration(path) > 5.9; }, std::chrono::seconds(30)));
            EXPECT_NEAR(probed_duration(path), 6.0, 0.1);
        }
    }
}

}  // namespace
}  // namespace tarvio
