// IcecastStreamer with the real ffmpeg and a real Icecast server on
// 127.0.0.1: a listener hears the sine sent, in MP3 and Ogg Vorbis; the
// password never shows on the sender's command line or in its environment;
// a wrong password is reported as such and ends the retries after three
// refusals; a start is reported only once the server has the stream; a
// server that dies mid-stream is reported and the stream comes back once
// the server is there again.
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/streaming/icecast_streamer.h"
#include "audio/streaming/icecast_server.h"
#include "support/child_processes.h"
#include "support/wait_until.h"

namespace tarvio {
namespace {

using test::IcecastServer;
using test::wait_until;

constexpr int kRate = 48000;
constexpr std::size_t kBlock = 2048;

// Feeds a 1 kHz sine in real time from a thread of its own, as the render
// thread does.
class RealTimeFeed {
  public:
    explicit RealTimeFeed(IcecastStreamer& streamer) : streamer_(streamer) {
        thread_ = std::thread([this] { run(); });
    }
    ~RealTimeFeed() {
        running_ = false;
        thread_.join();
    }

  private:
    void run() {
        std::vector<float> block(kBlock * 2);
        auto next = std::chrono::steady_clock::now();
        std::uint64_t frame = 0;
        while (running_) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                const double t = static_cast<double>(frame + i) / kRate;
                block[2 * i] = block[2 * i + 1] =
                    static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * t));
            }
            frame += kBlock;
            streamer_.write_frames(block.data(), kBlock);
            next += std::chrono::microseconds(kBlock * 1000000 / kRate);
            std::this_thread::sleep_until(next);
        }
    }

    IcecastStreamer& streamer_;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

Record stream_config(const IcecastServer& server, const std::string& codec,
                     const std::string& password, const std::string& mount = "/live") {
    return Record{{"server", "127.0.0.1"}, {"port", server.port()},
                  {"mountpoint", mount},   {"credentials", "source:" + password},
                  {"codec", codec},        {"name", "Tarvio Live"},
                  {"reconnect_wait", 1},   {"writer_poll_ms", 20}};
}

using Event = IcecastStreamer::ConnectionEvent;

struct Reports {
    std::mutex mutex;
    std::vector<std::string> errors;
    std::vector<std::pair<Event, bool>> events;
    int starts = 0;
    void attach(IcecastStreamer& s) {
        s.on_connection_event = [this](Event event, bool reconnecting) {
            std::lock_guard<std::mutex> lock(mutex);
            events.emplace_back(event, reconnecting);
        };
        s.on_streaming_started = [this](const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            ++starts;
        };
        s.on_error = [this](const std::string& message) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(message);
        };
    }
    int start_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return starts;
    }
    std::vector<std::pair<Event, bool>> event_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    bool has_event(Event event) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& e : events)
            if (e.first == event)
                return true;
        return false;
    }
    bool has_error(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& e : errors)
            if (e == text)
                return true;
        return false;
    }
};

// The command line or environment of this process's ffmpeg child.
std::string child_ffmpeg_file(const std::string& what) {
    for (const auto& child : test::child_processes()) {
        if (child.name != "ffmpeg")
            continue;
        return test::read_proc_file(child.proc / what);
    }
    return {};
}

// True once the server lists a source on the mount.
bool source_on_mount(const IcecastServer& server, const std::string& mount = "/live") {
    return server.get("/status-json.xsl").find(mount + "\"") != std::string::npos;
}

TEST(IcecastStreamerLive, AListenerHearsTheStreamInEachCodec) {
    const std::string password = "pw-" + std::to_string(::getpid()) + "-secret";
    IcecastServer server(password);
    ASSERT_TRUE(server.start());
    for (const std::string codec : {"mp3", "ogg"}) {
        SCOPED_TRACE(codec);
        const std::string mount = "/live-" + codec;  // a mount of its own, no old source
        IcecastStreamer streamer(kRate, 2, stream_config(server, codec, password, mount), kBlock);
        Reports reports;
        reports.attach(streamer);
        ASSERT_TRUE(streamer.start_streaming());
        RealTimeFeed feed(streamer);
        ASSERT_TRUE(
            wait_until([&] { return source_on_mount(server, mount); }, std::chrono::seconds(10)))
            << "no source on the mount";

        const std::string cmdline = child_ffmpeg_file("cmdline");
        ASSERT_FALSE(cmdline.empty());
        EXPECT_EQ(cmdline.find(password), std::string::npos);
        EXPECT_EQ(child_ffmpeg_file("environ").find(password), std::string::npos);
        EXPECT_NE(
            cmdline.find("icecast://source@127.0.0.1:" + std::to_string(server.port()) + mount),
            std::string::npos);

        EXPECT_NEAR(test::listen_for_frequency(server.port(), mount, 1.0), 1000.0, 50.0);
        EXPECT_TRUE(streamer.is_streaming());
        EXPECT_TRUE(streamer.stop_streaming());
        EXPECT_TRUE(reports.errors.empty());
    }
}

// A wrong password: the child starts, the server refuses the login, and
// the user is told so (not merely that the connection was lost), without
// the password, and never that the stream started. Reconnecting follows the
// settings, and ends after the third refusal in a row.
class WrongPassword : public ::testing::TestWithParam<bool> {};

TEST_P(WrongPassword, IsReportedAsARefusedLoginWithoutThePassword) {
    const bool auto_reconnect = GetParam();
    IcecastServer server("right-password");
    ASSERT_TRUE(server.start());
    Record config = stream_config(server, "mp3", "wrong-password");
    config.set("auto_reconnect", Value{auto_reconnect});
    IcecastStreamer streamer(kRate, 2, config, kBlock);
    Reports reports;
    reports.attach(streamer);
    ASSERT_TRUE(streamer.start_streaming());  // the child starts; the server refuses it
    RealTimeFeed feed(streamer);
    bool password_seen = false;  // on the command line of a sender or a login probe
    const Event last = auto_reconnect ? Event::gave_up : Event::login_refused;
    ASSERT_TRUE(wait_until(
        [&] {
            password_seen = password_seen || child_ffmpeg_file("cmdline").find("wrong-password") !=
                                                 std::string::npos;
            return reports.has_event(last);
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(password_seen);
    EXPECT_FALSE(streamer.is_streaming());
    EXPECT_FALSE(streamer.is_reconnecting());
    EXPECT_EQ(streamer.last_error(), IcecastStreamer::kLoginRefusedText);
    if (auto_reconnect) {
        EXPECT_EQ(reports.event_list(),
                  (std::vector<std::pair<Event, bool>>{{Event::login_refused, true},
                                                       {Event::login_refused, true},
                                                       {Event::gave_up, false}}));
    } else {
        EXPECT_EQ(reports.event_list(),
                  (std::vector<std::pair<Event, bool>>{{Event::login_refused, false}}));
    }
    // No more attempts.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(reports.event_list().size(), auto_reconnect ? 3u : 1u);
    EXPECT_EQ(child_ffmpeg_file("cmdline"), "");
    EXPECT_EQ(reports.start_count(), 0) << "a refused stream was reported as started";
    std::lock_guard<std::mutex> lock(reports.mutex);
    for (const auto& error : reports.errors) {
        EXPECT_EQ(error, IcecastStreamer::kLoginRefusedText);
        EXPECT_EQ(error.find("wrong-password"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(IcecastStreamerLive, WrongPassword, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Reconnecting")
                                               : std::string("WithoutReconnect");
                         });

TEST(IcecastStreamerLive, AServerThatDiesIsReportedAndTheStreamReturnsWithIt) {
    const std::string password = "hackme-test";
    IcecastServer server(password);
    ASSERT_TRUE(server.start());
    IcecastStreamer streamer(kRate, 2, stream_config(server, "mp3", password), kBlock);
    Reports reports;
    reports.attach(streamer);
    ASSERT_TRUE(streamer.start_streaming());
    RealTimeFeed feed(streamer);
    // Said to have started only once the server has the stream.
    ASSERT_TRUE(wait_until([&] { return reports.start_count() == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(source_on_mount(server));
    EXPECT_TRUE(streamer.is_on_air());

    server.kill();
    ASSERT_TRUE(
        wait_until([&] { return reports.has_event(Event::lost); }, std::chrono::seconds(15)));
    EXPECT_TRUE(reports.has_error("Livestream connection lost."));
    EXPECT_FALSE(streamer.is_on_air());
    EXPECT_TRUE(streamer.is_reconnecting() || streamer.is_streaming());

    ASSERT_TRUE(server.start());
    ASSERT_TRUE(
        wait_until([&] { return reports.has_event(Event::back_on_air); }, std::chrono::seconds(30)))
        << "the stream did not come back";
    EXPECT_TRUE(source_on_mount(server));
    EXPECT_EQ(reports.start_count(), 1);
    EXPECT_EQ(reports.event_list(), (std::vector<std::pair<Event, bool>>{
                                        {Event::lost, true}, {Event::back_on_air, false}}));
    EXPECT_NEAR(test::listen_for_frequency(server.port(), "/live", 1.0), 1000.0, 50.0);
    EXPECT_TRUE(streamer.stop_streaming());
}

}  // namespace
}  // namespace tarvio
