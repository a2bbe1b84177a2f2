// IcecastStreamer against stand-ins for ffmpeg: the queue and its resizing,
// the samples as they reach the child, stopping, errors, and connection loss
// with reconnecting. The real server is in streamer_icecast_test.cpp.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/streaming/icecast_streamer.h"
#include "support/fake_program.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using test::FakeProgram;
using test::TempDir;
using test::wait_until;

constexpr std::size_t kBlock = 2048;
const std::string kSecret = "topsecret";

Record config(Record extra = {}) {
    Record c{{"server", "127.0.0.1"}, {"port", 9},
             {"mountpoint", "/live"}, {"credentials", "source:" + kSecret},
             {"writer_poll_ms", 10},  {"ffmpeg_close_timeout", Value{0.5}},
             {"reconnect_wait", 1}};
    for (const auto& [key, value] : extra)
        c.set(key, value);
    return c;
}

// Block number n: every sample (n + 1) / 1000, a value of its own at 16 bits.
std::vector<float> block_number(int n) {
    return std::vector<float>(kBlock * 2, static_cast<float>(n + 1) / 1000.0f);
}

std::int16_t sample_of_block(int n) {
    return static_cast<std::int16_t>(static_cast<double>(static_cast<float>(n + 1) / 1000.0f) *
                                     32767.0);
}

// The block numbers in what the child received, in order.
std::vector<int> blocks_received(const std::string& bytes) {
    std::vector<int> numbers;
    const std::size_t block_bytes = kBlock * 2 * 2;
    for (std::size_t at = 0; at + block_bytes <= bytes.size(); at += block_bytes) {
        const auto value = static_cast<std::int16_t>(
            static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
        int found = -1;
        for (int n = 0; n < 1000 && found < 0; ++n)
            if (sample_of_block(n) == value)
                found = n;
        numbers.push_back(found);
    }
    return numbers;
}

// Collects the callbacks' reports.
struct Reports {
    std::mutex mutex;
    std::vector<std::string> started, errors;
    std::vector<std::int64_t> stopped;
    std::vector<std::pair<IcecastStreamer::ConnectionEvent, bool>> events;
    std::vector<std::chrono::steady_clock::time_point> start_times, error_times;

    void attach(IcecastStreamer& s) {
        s.on_streaming_started = [this](const std::string& url) {
            std::lock_guard<std::mutex> lock(mutex);
            started.push_back(url);
            start_times.push_back(std::chrono::steady_clock::now());
        };
        s.on_streaming_stopped = [this](const std::string&, std::int64_t frames) {
            std::lock_guard<std::mutex> lock(mutex);
            stopped.push_back(frames);
        };
        s.on_error = [this](const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(message);
            error_times.push_back(std::chrono::steady_clock::now());
        };
        s.on_connection_event = [this](IcecastStreamer::ConnectionEvent event, bool reconnecting) {
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(event, reconnecting);
        };
    }
    std::vector<std::pair<IcecastStreamer::ConnectionEvent, bool>> event_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::size_t starts() {
        std::lock_guard<std::mutex> lock(mutex);
        return started.size();
    }
    std::size_t error_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return errors.size();
    }
};

// A stand-in ffmpeg that reads nothing until the file $RELEASE exists, then
// copies its input to $OUT.
class HeldSender {
  public:
    explicit HeldSender(const TempDir& dir)
        : release_(dir / "release"),
          out_(dir / "received"),
          fake_(dir.path(), "ffmpeg",
                "echo $$ > \"$FAKE_PID\"\n"
                "while [ ! -e \"$RELEASE\" ]; do sleep 0.02; done\n"
                "exec cat > \"$OUT\"") {
        ::setenv("RELEASE", release_.c_str(), 1);
        ::setenv("OUT", out_.c_str(), 1);
    }
    void release() { test::write_file(release_, ""); }
    /// True once the pipe to the stand-in is full, so that the streamer's
    /// writer is blocked writing to it.
    bool pipe_full() const {
        const std::string input = "/proc/" + std::to_string(pid()) + "/fd/0";
        const int fd = ::open(input.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int queued = 0;
        const int size = ::fcntl(fd, F_GETPIPE_SZ);
        const bool full = ::ioctl(fd, FIONREAD, &queued) == 0 && size > 0 && queued == size;
        ::close(fd);
        return full;
    }
    std::string received() const { return test::read_file(out_); }
    pid_t pid() const { return fake_.pid(); }

  private:
    std::filesystem::path release_, out_;
    FakeProgram fake_;
};

TEST(IcecastStreamer, AFullQueueDropsItsOldestBlockAndEveryFrameIsAccountedFor) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config({{"queue_blocks", 4}}), kBlock);
    HeldSender sender(dir);
    ASSERT_TRUE(streamer.start_streaming());
    // Blocks until the writer is stuck on the full pipe, then far more than
    // the queue holds.
    int n = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            streamer.write_frames(block_number(n++).data(), kBlock);
            return sender.pipe_full();
        },
        std::chrono::seconds(10)));
    const int kBlocks = n + 60;
    for (; n < kBlocks; ++n)
        streamer.write_frames(block_number(n).data(), kBlock);
    EXPECT_EQ(streamer.queued_blocks(), 4u);
    EXPECT_GT(streamer.frames_dropped(), 0);
    EXPECT_EQ(streamer.frames_dropped() % kBlock, 0);

    sender.release();
    ASSERT_TRUE(
        wait_until([&] { return streamer.queued_blocks() == 0; }, std::chrono::seconds(10)));
    ASSERT_TRUE(wait_until(
        [&] {
            return streamer.frames_streamed() + streamer.frames_dropped() ==
                   static_cast<std::int64_t>(kBlocks * kBlock);
        },
        std::chrono::seconds(10)));
    EXPECT_TRUE(streamer.stop_streaming());
    auto numbers = blocks_received(sender.received());
    ASSERT_GE(numbers.size(), 4u);
    // In order and none twice, ending with the newest four.
    EXPECT_EQ(std::vector<int>(numbers.end() - 4, numbers.end()),
              (std::vector<int>{kBlocks - 4, kBlocks - 3, kBlocks - 2, kBlocks - 1}));
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end(), std::greater_equal<int>()),
              numbers.end());
}

TEST(IcecastStreamer, ShrinkingTheQueueKeepsTheNewestBlocksInOrder) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config({{"queue_blocks", 128}}), kBlock);
    HeldSender sender(dir);
    ASSERT_TRUE(streamer.start_streaming());
    for (int n = 0; n < 40; ++n)
        streamer.write_frames(block_number(n).data(), kBlock);
    ASSERT_TRUE(wait_until([&] { return sender.pipe_full(); }, std::chrono::seconds(10)));
    ASSERT_GE(streamer.queued_blocks(), 10u);
    const auto queued_before = streamer.queued_blocks();
    streamer.update_config(config({{"queue_blocks", 4}}));
    EXPECT_EQ(streamer.queued_blocks(), 4u)
        << "before: " << queued_before << ", streamed " << streamer.frames_streamed()
        << ", dropped " << streamer.frames_dropped() << ", streaming " << streamer.is_streaming();
    EXPECT_EQ(std::get<std::int64_t>(*streamer.get_stream_info().find("queue_blocks")), 4);
    EXPECT_EQ(streamer.frames_dropped(), 0);  // the queue was made smaller, no block arrived late
    sender.release();
    ASSERT_TRUE(
        wait_until([&] { return streamer.queued_blocks() == 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(streamer.stop_streaming());
    auto numbers = blocks_received(sender.received());
    ASSERT_GE(numbers.size(), 4u);
    EXPECT_EQ(std::vector<int>(numbers.end() - 4, numbers.end()),
              (std::vector<int>{36, 37, 38, 39}));
    for (std::size_t i = 0; i + 4 < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], static_cast<int>(i));
}

TEST(IcecastStreamer, SamplesReachTheChildAsClippedLittleEndian16Bit) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config(), kBlock);
    HeldSender sender(dir);
    sender.release();
    ASSERT_TRUE(streamer.start_streaming());
    const float block[] = {1.2f, -1.2f, 0.5f, -0.5f};
    streamer.write_frames(block, 2);
    ASSERT_TRUE(
        wait_until([&] { return streamer.frames_streamed() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(streamer.stop_streaming());
    EXPECT_EQ(sender.received(), std::string("\xff\x7f\x00\x80\xff\x3f\x01\xc0", 8));
}

TEST(IcecastStreamer, StopEndsAChildThatNoLongerReads) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config(), kBlock);
    Reports reports;
    reports.attach(streamer);
    HeldSender sender(dir);  // never released
    ASSERT_TRUE(streamer.start_streaming());
    for (int n = 0; n < 40; ++n)
        streamer.write_frames(block_number(n).data(), kBlock);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(streamer.stop_streaming());
    // The close time-out is 0.5 s; a stop held up by the blocked writer
    // would never return.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_FALSE(streamer.is_streaming());
    EXPECT_EQ(streamer.queued_blocks(), 0u);
    ASSERT_EQ(reports.stopped.size(), 1u);
}

TEST(IcecastStreamer, StopWhileIdleAndStopWithoutNotice) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config(), kBlock);
    Reports reports;
    reports.attach(streamer);
    EXPECT_FALSE(streamer.stop_streaming());
    HeldSender sender(dir);
    sender.release();
    ASSERT_TRUE(streamer.start_streaming());
    EXPECT_TRUE(streamer.start_streaming());  // already running
    EXPECT_TRUE(streamer.stop_streaming(false));
    EXPECT_TRUE(reports.stopped.empty());
    ASSERT_TRUE(streamer.start_streaming());
    EXPECT_TRUE(streamer.stop_streaming());
    EXPECT_EQ(reports.stopped.size(), 1u);
    // No audio was taken: the stream was never on air.
    EXPECT_EQ(reports.starts(), 0u);
    EXPECT_TRUE(reports.errors.empty());
}

TEST(IcecastStreamer, AStartThatCannotHappenSaysWhy) {
    TempDir dir;
    struct Case {
        const char* name;
        Record config;
        bool ffmpeg;
        std::string expected_start;
    };
    const Case cases[] = {
        {"no ffmpeg", config(), false, "FFmpeg not found. Please install FFmpeg."},
        {"no server", config({{"server", ""}}), true, "Streaming server is not configured."},
        {"mount /", config({{"mountpoint", "/"}}), true, "FFmpeg does not support '/'"},
        {"child cannot start", config(), true, "Failed to start livestream: "},
    };
    test::LogCapture log("streamer");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IcecastStreamer streamer(48000, 2, c.config, kBlock);
        streamer.set_ffmpeg_available(c.ffmpeg);
        Reports reports;
        reports.attach(streamer);
        const char* path = std::getenv("PATH");
        const std::string saved = path != nullptr ? path : "";
        ::setenv("PATH", dir.path().c_str(), 1);  // no ffmpeg to be found
        EXPECT_FALSE(streamer.start_streaming());
        ::setenv("PATH", saved.c_str(), 1);
        EXPECT_FALSE(streamer.is_streaming());
        EXPECT_EQ(streamer.last_error().rfind(c.expected_start, 0), 0u) << streamer.last_error();
        ASSERT_EQ(reports.errors.size(), 1u);
        EXPECT_EQ(reports.errors[0], streamer.last_error());
    }
    EXPECT_EQ(log.count_containing(kSecret), 0);
}

// The moments at which the stand-in was started, one line each.
std::vector<double> start_moments(const std::filesystem::path& file) {
    std::vector<double> moments;
    std::istringstream lines(test::read_file(file));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            moments.push_back(std::stod(line));
    return moments;
}

using Event = IcecastStreamer::ConnectionEvent;

TEST(IcecastStreamer, ASenderThatNeverConnectsIsRetriedAfterTheWaitAndToldOnce) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config(), kBlock);
    Reports reports;
    reports.attach(streamer);
    test::LogCapture log("streamer");
    // A sender that is gone at once, as when the server is down; it notes
    // when it was started (the login probe, which speaks the newer
    // protocol, is not counted).
    const auto runs = dir / "runs";
    ::setenv("RUNS", runs.c_str(), 1);
    FakeProgram fake(dir.path(), "ffmpeg",
                     "case \"$*\" in *\"-legacy_icecast 1\"*) date +%s.%N >> \"$RUNS\";; esac\n"
                     "exit 1");
    ASSERT_TRUE(streamer.start_streaming());
    const auto block = block_number(0);
    const auto feed_until = [&](const std::function<bool()>& condition,
                                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return wait_until(
            [&] {
                streamer.write_frames(block.data(), kBlock);
                return condition();
            },
            limit);
    };
    ASSERT_TRUE(feed_until([&] { return start_moments(runs).size() >= 3; }));
    const auto moments = start_moments(runs);
    for (std::size_t i = 1; i < moments.size(); ++i)
        EXPECT_GE(moments[i] - moments[i - 1], 0.9);
    EXPECT_TRUE(streamer.is_reconnecting() || streamer.is_streaming());
    {
        std::lock_guard<std::mutex> lock(reports.mutex);
        ASSERT_GE(reports.errors.size(), 1u);
        EXPECT_EQ(reports.errors[0], "Livestream connection lost.");
        // Never on air: no start reported; the failure told once, with the
        // retries to come.
        EXPECT_TRUE(reports.started.empty());
        EXPECT_EQ(reports.events,
                  (std::vector<std::pair<Event, bool>>{{Event::not_connected, true}}));
    }
    // Every loss is logged, the same loss reported again only after a
    // while, its log line counting the losses held back meanwhile.
    ASSERT_TRUE(feed_until([&] { return reports.error_count() >= 2; }));
    EXPECT_GE(log.count_containing("Livestream connection lost. (repeated "), 1);
    {
        std::lock_guard<std::mutex> lock(reports.mutex);
        EXPECT_GE(reports.error_times[1] - reports.error_times[0], ErrorRepeatLimiter::kInterval);
        for (const auto& e : reports.errors)
            EXPECT_EQ(e.find(kSecret), std::string::npos);
    }
    EXPECT_EQ(log.count_containing(kSecret), 0);

    // A stop while waiting to reconnect ends the waiting, with the notice.
    ASSERT_TRUE(feed_until([&] { return streamer.is_reconnecting(); }));
    EXPECT_FALSE(streamer.stop_streaming());
    EXPECT_FALSE(streamer.is_reconnecting());
    EXPECT_EQ(reports.stopped.size(), 1u);
    const std::size_t runs_at_stop = start_moments(runs).size();
    feed_until([] { return false; }, std::chrono::milliseconds(2500));  // would have retried
    EXPECT_EQ(start_moments(runs).size(), runs_at_stop);

    // Without auto-reconnect a failed start ends the stream for good.
    streamer.update_config(config({{"auto_reconnect", Value{false}}}));
    ASSERT_TRUE(streamer.start_streaming());
    ASSERT_TRUE(feed_until([&] { return reports.event_list().size() >= 2; }));
    feed_until([] { return false; }, std::chrono::milliseconds(2500));  // would have retried
    EXPECT_EQ(start_moments(runs).size(), runs_at_stop + 1);
    EXPECT_EQ(reports.event_list().back(), std::make_pair(Event::not_connected, false));
    EXPECT_FALSE(streamer.is_streaming());
    EXPECT_FALSE(streamer.is_reconnecting());
    EXPECT_FALSE(streamer.stop_streaming());
}

// A sender that takes audio for a while and then ends, again and again, as
// a server that keeps dropping the stream: on air only once it has taken
// audio for the acceptance time, then lost, then back on air.
TEST(IcecastStreamer, OnAirOnlyOnceTakenThenLostAndBackOnAir) {
    TempDir dir;
    IcecastStreamer streamer(48000, 2, config(), kBlock);
    Reports reports;
    reports.attach(streamer);
    FakeProgram fake(dir.path(), "ffmpeg", "exec timeout 2.5 cat > /dev/null");
    const auto block = block_number(0);
    const auto feed_until = [&](const std::function<bool()>& condition) {
        return wait_until(
            [&] {
                streamer.write_frames(block.data(), kBlock);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return condition();
            },
            std::chrono::seconds(30));
    };
    const auto started_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(streamer.start_streaming());
    EXPECT_FALSE(streamer.is_on_air());
    ASSERT_TRUE(feed_until([&] { return reports.starts() == 1; }));
    EXPECT_GE(std::chrono::steady_clock::now() - started_at, IcecastStreamer::kAcceptanceTime);
    ASSERT_TRUE(feed_until([&] { return reports.event_list().size() >= 3; }));
    EXPECT_EQ(reports.starts(), 1u);
    const auto events = reports.event_list();
    EXPECT_EQ(events[0], std::make_pair(Event::lost, true));
    EXPECT_EQ(events[1], std::make_pair(Event::back_on_air, false));
    EXPECT_EQ(events[2], std::make_pair(Event::lost, true));
    streamer.stop_streaming();
    EXPECT_FALSE(streamer.is_reconnecting());
    EXPECT_FALSE(streamer.is_on_air());
}

}  // namespace
}  // namespace tarvio
