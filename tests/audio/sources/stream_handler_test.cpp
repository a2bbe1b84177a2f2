// StreamHandler against real ffmpeg and a local HTTP server: the command
// line, the sample conversion, the retry rules, restarts when the output
// ends or the server goes away, and stop under a tight start/stop loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/decoding/pcm_conversion.h"
#include "audio/sources/stream_handler.h"
#include "audio/sources/http_file_server.h"
#include "audio/sources/process_probe.h"
#include "audio/sources/tone.h"
#include "support/temp_dir.h"
#include "utils/helpers.h"

namespace tarvio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::children_named;

constexpr int kRate = 48000;

// Waits until `done` holds, at most `limit`.
bool eventually(const std::function<bool()>& done, Clock::duration limit = 15s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Callbacks of one handler, in order, with the time each came.
struct Events {
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<Clock::time_point> error_times;
    int connected = 0;
    int disconnected = 0;

    void attach(StreamHandler& handler) {
        handler.on_error = [this](const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(message);
            error_times.push_back(Clock::now());
        };
        handler.on_connected = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++connected;
        };
        handler.on_disconnected = [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++disconnected;
        };
    }
    std::vector<std::string> error_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return errors;
    }
    int connections() {
        std::lock_guard<std::mutex> lock(mutex);
        return connected;
    }
};

TEST(StreamHandler, DecoderCommandLine) {
    EXPECT_THAT(StreamHandler::decoder_command("http://radio.example:8000/live?x=1 y", 44100),
                testing::ElementsAre(
                    "ffmpeg", "-reconnect", "1", "-reconnect_streamed", "1", "-reconnect_delay_max",
                    "5", "-i", "http://radio.example:8000/live?x=1 y", "-f", "s16le", "-acodec",
                    "pcm_s16le", "-ac", "2", "-ar", "44100", "-loglevel", "error", "-"));
}

TEST(StreamHandler, ConvertsSigned16BitLittleEndian) {
    struct Case {
        std::uint8_t low, high;
        float expected;
    };
    const std::vector<Case> cases = {
        {0xFF, 0x7F, 32767.0f / 32768.0f}, {0x00, 0x80, -1.0f}, {0x00, 0x00, 0.0f},
        {0xFF, 0xFF, -1.0f / 32768.0f},    {0x00, 0x40, 0.5f},
    };
    for (const auto& c : cases) {
        const unsigned char bytes[2] = {c.low, c.high};
        float out = 42.0f;
        convert_s16le_to_float(bytes, 1, &out);
        EXPECT_EQ(out, c.expected) << std::hex << int(c.high) << int(c.low);
    }
}

TEST(StreamHandler, StatusAndSettingsBeforeStart) {
    StreamHandler handler("http://127.0.0.1:9/none", kRate);
    std::vector<float> out(2048 * 2, 7.0f);
    EXPECT_TRUE(handler.get_audio_data(out.data(), 2048));
    EXPECT_EQ(out, std::vector<float>(2048 * 2, 0.0f)) << "silence before anything arrived";

    EXPECT_EQ(handler.get_status(), (Record{{"url", std::string("http://127.0.0.1:9/none")},
                                            {"connected", false},
                                            {"running", false},
                                            {"title", std::string()},
                                            {"genre", std::string()},
                                            {"bitrate", std::string()},
                                            {"buffer_samples", std::int64_t{0}},
                                            {"buffer_seconds", 0.0}}));
    EXPECT_TRUE(handler.auto_reconnect());
    EXPECT_EQ(handler.reconnect_wait(), 5);
    EXPECT_EQ(handler.max_reconnect_attempts(), 5);
    handler.set_reconnect_settings(false, 0, -3);
    EXPECT_FALSE(handler.auto_reconnect());
    EXPECT_EQ(handler.reconnect_wait(), 0);
    EXPECT_EQ(handler.max_reconnect_attempts(), -3);
    EXPECT_EQ(StreamHandler("http://x/").sample_rate(), 44100);
}

// Children that cannot be created: PATH loses ffmpeg after the (kept)
// availability check said yes.
class FailingDecoderStart : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(check_ffmpeg());
        saved_path_ = std::getenv("PATH");
        setenv("PATH", empty_.path().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", saved_path_.c_str(), 1); }

    test::TempDir empty_{"tarvio-empty-path"};
    std::string saved_path_;
};

TEST_F(FailingDecoderStart, GivesUpAfterFiveFailuresWithPausesBetween) {
    StreamHandler handler("http://127.0.0.1:9/", kRate);
    Events events;
    events.attach(handler);
    handler.set_reconnect_settings(true, 1, 5);
    const auto started = Clock::now();
    ASSERT_TRUE(handler.start()) << "the decoder is started by the reader thread";
    ASSERT_TRUE(eventually([&] { return events.error_list().size() == 6; }, 20s));
    std::this_thread::sleep_for(300ms);  // nothing more comes

    const auto errors = events.error_list();
    ASSERT_EQ(errors.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(errors[i], "Failed to start stream: No such file or directory") << i;
    EXPECT_EQ(errors[5], "Max reconnect attempts reached");
    for (int i = 1; i < 5; ++i)
        EXPECT_GE(events.error_times[i] - events.error_times[i - 1], 900ms) << "pause " << i;
    EXPECT_GE(events.error_times[4] - started, 3900ms) << "four pauses of reconnect_wait";
    EXPECT_EQ(events.connections(), 0);
    EXPECT_FALSE(handler.is_connected());
    EXPECT_TRUE(handler.is_running()) << "giving up leaves the source running";
    EXPECT_TRUE(handler.start()) << "a later start does nothing";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(events.error_list().size(), 6u);
}

TEST_F(FailingDecoderStart, WithoutAutoReconnectTheFirstFailureEndsTheLoop) {
    StreamHandler handler("http://127.0.0.1:9/", kRate);
    Events events;
    events.attach(handler);
    handler.set_reconnect_settings(false, 0, 5);
    ASSERT_TRUE(handler.start());
    ASSERT_TRUE(eventually([&] { return !events.error_list().empty(); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_THAT(events.error_list(),
                testing::ElementsAre("Failed to start stream: No such file or directory"));
    handler.stop();
    EXPECT_FALSE(handler.is_running());
}

class StreamFromServer : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempDir("tarvio-stream");
        ASSERT_TRUE(test::make_tone_file(folder_->path() / "tone.mp3", 1000, 2.0, kRate));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override {
        server_ = std::make_unique<test::HttpFileServer>(folder_->path());
        ASSERT_TRUE(server_->start());
    }

    // Takes `frames` stereo frames from the handler once that many are queued.
    static std::vector<float> take(StreamHandler& handler, std::size_t frames) {
        std::vector<float> out(frames * 2);
        EXPECT_TRUE(eventually([&] { return handler.buffered_frames() >= frames; }));
        EXPECT_TRUE(handler.get_audio_data(out.data(), frames));
        return out;
    }

    static test::TempDir* folder_;
    std::unique_ptr<test::HttpFileServer> server_;
};
test::TempDir* StreamFromServer::folder_ = nullptr;

// The server ends every response when the file is done: each end of the
// decoder's output starts a new decoder at once, connected again.
TEST_F(StreamFromServer, DecodesTheToneAndRestartsWhenTheOutputEnds) {
    StreamHandler handler(server_->url("tone.mp3"), kRate);
    Events events;
    events.attach(handler);
    ASSERT_TRUE(handler.start());
    ASSERT_TRUE(handler.start()) << "a second start changes nothing";

    auto block = take(handler, 8192);
    const auto skip = 2048;  // past the encoder's priming silence
    EXPECT_NEAR(test::tone_frequency(block.data() + skip * 2, 8192 - skip, kRate), 1000.0, 5.0);
    EXPECT_GT(test::peak(block.data() + skip * 2, (8192 - skip) * 2), 0.05f)
        << "the tone, not silence";

    EXPECT_TRUE(eventually([&] { return events.connections() >= 3; }));
    EXPECT_TRUE(events.error_list().empty());
    const auto status = handler.get_status();
    EXPECT_EQ(*status.find("running"), Value{true});
    EXPECT_LE(handler.buffered_frames(), static_cast<std::size_t>(kRate) * 10);

    handler.stop();
    EXPECT_TRUE(children_named("ffmpeg").empty());
    EXPECT_FALSE(handler.is_connected());
    EXPECT_FALSE(handler.is_running());
    EXPECT_TRUE(handler.has_data()) << "stop keeps the queued audio";
    handler.clear_buffer();
    EXPECT_FALSE(handler.has_data());
}

TEST_F(StreamFromServer, StartingTwiceStartsOneReader) {
    StreamHandler handler(server_->url("tone.mp3"), kRate);
    const auto before = test::thread_count();
    ASSERT_TRUE(handler.start());
    ASSERT_TRUE(handler.start());
    ASSERT_TRUE(handler.start());
    EXPECT_EQ(test::thread_count(), before + 1);
}

// A server that goes away: no error, silence, new decoders all the while;
// the server back on its port: audio again within the longest pause.
TEST_F(StreamFromServer, PlaysSilenceWhileTheServerIsGoneAndResumes) {
    StreamHandler handler(server_->url("tone.mp3"), kRate);
    Events events;
    events.attach(handler);
    ASSERT_TRUE(handler.start());
    take(handler, 4096);

    const int port = server_->port();
    server_->kill();
    // A decoder started after this one began without the server: whatever
    // is queued from now on came from none.
    const int connections = events.connections();
    EXPECT_TRUE(eventually([&] { return events.connections() > connections; }))
        << "new decoders while the server is gone";
    handler.clear_buffer();
    EXPECT_TRUE(eventually([&] { return events.connections() > connections + 1; }));
    std::vector<float> out(4096 * 2, 1.0f);
    EXPECT_TRUE(handler.get_audio_data(out.data(), 4096));
    EXPECT_EQ(test::peak(out.data(), out.size()), 0.0f) << "silence while the server is gone";
    EXPECT_TRUE(events.error_list().empty());
    EXPECT_TRUE(handler.is_running());

    ASSERT_TRUE(server_->start(port));
    auto block = take(handler, 8192);
    EXPECT_NEAR(test::tone_frequency(block.data() + 4096, 6144, kRate), 1000.0, 5.0);
    EXPECT_TRUE(events.error_list().empty());
}

// Whatever the reader is doing when stop comes (starting a decoder,
// reading, between decoders), stop leaves no decoder of this source alive.
TEST_F(StreamFromServer, StopLeavesNoDecoderRunning) {
    StreamHandler handler(server_->url("tone.mp3"), kRate);
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(handler.start());
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 8 * 3));
        handler.stop();
        ASSERT_EQ(children_named("ffmpeg"), std::vector<int>{}) << "round " << i;
        ASSERT_FALSE(handler.is_connected());
    }
}

// A station that asks for a login: the decoder gets it, plays the stream,
// and no ffmpeg command line (readable by every local user) holds the
// password; the status shows the address with "***" in its place.
class StreamWithLogin : public StreamFromServer {
  protected:
    void SetUp() override {
        server_ = std::make_unique<test::HttpFileServer>(folder_->path(), "dj:Pa55-w0rd");
        ASSERT_TRUE(server_->start());
    }
    std::string url_with(const std::string& login) const {
        return "http://" + login + "@127.0.0.1:" + std::to_string(server_->port()) + "/tone.mp3";
    }
};

TEST_F(StreamWithLogin, DecoderGetsTheLoginOffItsCommandLine) {
    const std::string url = url_with("dj:Pa55-w0rd");
    for (const auto& arg : StreamHandler::decoder_command(url, kRate))
        EXPECT_EQ(arg.find("Pa55-w0rd"), std::string::npos) << arg;

    StreamHandler handler(url, kRate);
    Events events;
    events.attach(handler);
    ASSERT_TRUE(handler.start());
    std::vector<std::string> seen;  // command lines of live decoders
    EXPECT_TRUE(eventually([&] {
        for (int pid : children_named("ffmpeg")) {
            const std::string line = test::command_line(pid);
            if (!line.empty())
                seen.push_back(line);
        }
        return !seen.empty();
    }));
    for (const auto& line : seen) {
        EXPECT_EQ(line.find("Pa55-w0rd"), std::string::npos) << line;
        EXPECT_NE(line.find("/dev/fd/3"), std::string::npos) << line;
    }

    auto block = take(handler, 8192);
    const auto skip = 2048;
    EXPECT_NEAR(test::tone_frequency(block.data() + skip * 2, 8192 - skip, kRate), 1000.0, 5.0);
    EXPECT_GT(test::peak(block.data() + skip * 2, (8192 - skip) * 2), 0.05f);
    EXPECT_EQ(*handler.get_status().find("url"), Value{url_with("dj:***")});
    handler.stop();
    EXPECT_TRUE(events.error_list().empty());
}

// The server really checks the login: with a wrong password every decoder
// ends without a sample.
TEST_F(StreamWithLogin, AWrongPasswordGetsNoAudio) {
    StreamHandler handler(url_with("dj:wrong"), kRate);
    Events events;
    events.attach(handler);
    ASSERT_TRUE(handler.start());
    EXPECT_TRUE(eventually([&] { return events.connections() >= 2; }));
    EXPECT_FALSE(handler.has_data());
    handler.stop();
}

// A station that is down or refuses the login: every decoder ends at once.
// The first is followed by a new one at once, the next ones after growing
// pauses (0.5 + 1 + 2 seconds before the fifth), never with an error; stop
// in the middle of a pause ends it, the reader thread included.
struct RefusingStation {
    const char* name;
    bool server_up;     // false: nothing listens on the port
    const char* login;  // the address's login when the server is up
};

class StreamFromRefusingStation : public StreamFromServer,
                                  public ::testing::WithParamInterface<RefusingStation> {
  protected:
    void SetUp() override {
        server_ = std::make_unique<test::HttpFileServer>(folder_->path(), "dj:Pa55-w0rd");
        ASSERT_TRUE(server_->start());
        if (!GetParam().server_up)
            server_->kill();
    }
};

TEST_P(StreamFromRefusingStation, RestartsAfterGrowingPausesAndStopsPromptly) {
    const std::string login = GetParam().login;
    StreamHandler handler(
        "http://" + login + "127.0.0.1:" + std::to_string(server_->port()) + "/tone.mp3", kRate);
    Events events;
    events.attach(handler);
    const auto threads = test::thread_count();
    const auto started = Clock::now();
    ASSERT_TRUE(handler.start());

    ASSERT_TRUE(eventually([&] { return events.connections() >= 5; }, 30s));
    EXPECT_GE(Clock::now() - started, 3s) << "five decoders need 3.5 s of pauses";
    // The fifth decoder ends at once and is followed by a 4 s pause.
    ASSERT_TRUE(eventually([&] { return !handler.is_connected(); }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(events.connections(), 5) << "no decoder during the pause";
    EXPECT_TRUE(events.error_list().empty());

    handler.stop();
    EXPECT_EQ(children_named("ffmpeg"), std::vector<int>{});
    EXPECT_EQ(test::thread_count(), threads) << "the reader ended with its pause";
    EXPECT_EQ(events.connections(), 5);
}

INSTANTIATE_TEST_SUITE_P(Stations, StreamFromRefusingStation,
                         ::testing::Values(RefusingStation{"ServerDown", false, ""},
                                           RefusingStation{"LoginRefused", true, "dj:wrong@"}),
                         [](const ::testing::TestParamInfo<RefusingStation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarvio
