// StreamConfig: how a settings record becomes the streamer's configuration,
// its configuration errors, the public address and the sender's command line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/streaming/icecast_streamer.h"
#include "audio/streaming/stream_config.h"

namespace tarvio {
namespace {

// Each case puts one key into an otherwise empty record, normalizes it and reads one field back as
// text, so the rows show the defaults and the range limits. For example, queue_blocks 1000 becomes
// 512 and 2 becomes 4, but 0 becomes the default 128 rather than the lower bound.
TEST(StreamConfig, ValuesAreCorrectedAndLimited) {
    struct Case {
        const char* key;
        Value given;
        // Every field is turned into a string, so one table can hold text, integer, boolean and
        // floating fields alike.
        std::function<std::string(const StreamConfig&)> read;
        std::string expected;
    };
    // A mountpoint is trimmed and given a leading slash. An empty or absent value falls back to
    // "/stream".
    const auto mount = [](const StreamConfig& c) { return c.mountpoint; };
    const auto queue = [](const StreamConfig& c) { return std::to_string(c.queue_blocks); };
    const auto wait = [](const StreamConfig& c) { return std::to_string(c.reconnect_wait); };
    const auto rate = [](const StreamConfig& c) { return std::to_string(c.bitrate); };
    const auto codec = [](const StreamConfig& c) { return c.codec; };
    const auto poll = [](const StreamConfig& c) { return std::to_string(c.writer_poll_ms); };
    // std::to_string prints doubles with six decimals, which is why the expected close time-outs
    // are built with std::to_string too rather than written as literals.
    const auto close = [](const StreamConfig& c) { return std::to_string(c.ffmpeg_close_timeout); };
    const auto level = [](const StreamConfig& c) { return c.ffmpeg_loglevel; };
    const auto port = [](const StreamConfig& c) { return std::to_string(c.port); };
    const auto server = [](const StreamConfig& c) { return c.server; };
    const auto name = [](const StreamConfig& c) { return c.name; };
    // The boolean prints as 0 or 1. The text "False" reads as false, and an absent value reads as
    // true, so reconnecting is on by default.
    const auto reconnect = [](const StreamConfig& c) { return std::to_string(c.auto_reconnect); };
    // In these rows a value beyond a bound is clamped to it, while zero or empty takes the
    // default. For example, bitrate 500 becomes 320, 32 becomes 64 and 0 becomes 192. A close
    // time-out of 0.1 becomes 0.5, but 0.0 becomes 5.0. Codec and loglevel are trimmed and
    // lowercased, and an unknown codec ("aac") becomes "mp3". Numbers given as text ("64", "8123")
    // are parsed.
    const Case cases[] = {
        {"mountpoint", Value{std::string("live")}, mount, "/live"},
        {"mountpoint", Value{std::string("")}, mount, "/stream"},
        {"mountpoint", Value{std::string("  /radio ")}, mount, "/radio"},
        {"mountpoint", Value{}, mount, "/stream"},
        {"queue_blocks", Value{std::int64_t{1000}}, queue, "512"},
        {"queue_blocks", Value{std::int64_t{2}}, queue, "4"},
        {"queue_blocks", Value{std::int64_t{0}}, queue, "128"},
        {"queue_blocks", Value{std::string("64")}, queue, "64"},
        {"reconnect_wait", Value{std::int64_t{0}}, wait, "5"},
        {"reconnect_wait", Value{std::int64_t{90}}, wait, "60"},
        {"reconnect_wait", Value{std::string("")}, wait, "5"},
        {"bitrate", Value{std::int64_t{500}}, rate, "320"},
        {"bitrate", Value{std::int64_t{32}}, rate, "64"},
        {"bitrate", Value{std::int64_t{0}}, rate, "192"},
        {"codec", Value{std::string("OGG")}, codec, "ogg"},
        {"codec", Value{std::string("aac")}, codec, "mp3"},
        {"writer_poll_ms", Value{std::int64_t{5}}, poll, "10"},
        {"writer_poll_ms", Value{std::int64_t{5000}}, poll, "1000"},
        {"ffmpeg_close_timeout", Value{0.1}, close, std::to_string(0.5)},
        {"ffmpeg_close_timeout", Value{0.0}, close, std::to_string(5.0)},
        {"ffmpeg_close_timeout", Value{99.0}, close, std::to_string(30.0)},
        {"ffmpeg_loglevel", Value{std::string(" WARNING ")}, level, "warning"},
        {"ffmpeg_loglevel", Value{std::string("")}, level, "error"},
        {"port", Value{std::int64_t{0}}, port, "8000"},
        {"port", Value{std::string("8123")}, port, "8123"},
        {"server", Value{std::string(" radio.example ")}, server, "radio.example"},
        {"name", Value{std::string(" Tarvio Live ")}, name, "Tarvio Live"},
        {"auto_reconnect", Value{std::string("False")}, reconnect, "0"},
        {"auto_reconnect", Value{}, reconnect, "1"},
    };
    for (const auto& c : cases) {
        // Several rows share a key, so a failure message names the key to tell the field apart.
        SCOPED_TRACE(c.key);
        // A fresh record for each row keeps every other key at its default.
        Record record;
        record.set(c.key, c.given);
        EXPECT_EQ(c.read(StreamConfig::normalize(record)), c.expected);
    }
}

// Only the first missing piece is reported, in this order: server, then credentials, then a bare
// "/" mountpoint. A record with server and credentials has no error, because its mountpoint
// defaults to "/stream".
TEST(StreamConfig, TheFirstProblemIsReported) {
    struct Case {
        Record record;
        // std::nullopt means the configuration is complete.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {Record{}, "Streaming server is not configured."},
        {Record{{"server", "host"}}, "Streaming credentials are not configured."},
        {Record{{"server", "host"}, {"credentials", "source:pw"}, {"mountpoint", "/"}},
         "FFmpeg does not support '/' as an Icecast mountpoint. Please use a real mount path such "
         "as '/live' or connect through a source endpoint that provides one."},
        {Record{{"server", "host"}, {"credentials", "source:pw"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto config = StreamConfig::normalize(c.record);
        EXPECT_EQ(config.configuration_error(), c.expected);
        // The streamer is built from the raw record, so is_configured must agree with normalize:
        // true exactly when no error is found.
        IcecastStreamer streamer(48000, 2, c.record);
        EXPECT_EQ(streamer.is_configured(), !c.expected);
    }
}

// Without a server the public address is empty. Once configured, it is built from server, port and
// the normalized mountpoint ("live" becomes "/live"), and leaves out the "source:secret" login
// entirely.
TEST(StreamConfig, PublicUrlNeverHoldsTheLogin) {
    IcecastStreamer streamer(48000, 2, Record{{"credentials", "source:secret"}});
    EXPECT_EQ(streamer.get_public_stream_url(), "");
    // Port is given here as an integer, and it appears unchanged in the address.
    streamer.update_config(Record{{"server", "radio.example"},
                                  {"port", 8010},
                                  {"mountpoint", "live"},
                                  {"credentials", "source:secret"}});
    EXPECT_EQ(streamer.get_public_stream_url(), "http://radio.example:8010/live");
}

// The arguments are compared as an exact sequence, so their order matters as well as their values.
TEST(StreamConfig, SenderCommandLine) {
    // "public" true gives "-ice_public 1", and bitrate 128 gives "-b:a 128k".
    auto full = StreamConfig::normalize(Record{{"server", "radio.example"},
                                               {"credentials", "dj:secret"},
                                               {"mountpoint", "/live"},
                                               {"name", "Tarvio Live"},
                                               {"description", "Evening show"},
                                               {"genre", "Talk"},
                                               {"url", "https://tarvio.example"},
                                               {"public", Value{true}},
                                               {"bitrate", 128}});
    // The sender reads raw signed 16-bit little-endian PCM from its standard input, at the rate
    // and channel count passed here. In the target address only the user part of the credentials
    // ("dj") appears, and the port defaults to 8000.
    EXPECT_EQ(IcecastStreamer::sender_command(full, 48000, 2),
              (std::vector<std::string>{"ffmpeg",
                                        "-f",
                                        "s16le",
                                        "-ar",
                                        "48000",
                                        "-ac",
                                        "2",
                                        "-probesize",
                                        "32",
                                        "-i",
                                        "pipe:0",
                                        "-vn",
                                        "-acodec",
                                        "libmp3lame",
                                        "-b:a",
                                        "128k",
                                        "-content_type",
                                        "audio/mpeg",
                                        "-f",
                                        "mp3",
                                        "-legacy_icecast",
                                        "1",
                                        "-ice_name",
                                        "Tarvio Live",
                                        "-ice_description",
                                        "Evening show",
                                        "-ice_genre",
                                        "Talk",
                                        "-ice_url",
                                        "https://tarvio.example",
                                        "-ice_public",
                                        "1",
                                        "-loglevel",
                                        "error",
                                        "icecast://dj@radio.example:8000/live"}));
    // With no name, description, genre or url, their -ice_ options are left out, but "-ice_public
    // 0" is still written.
    auto bare = StreamConfig::normalize(
        Record{{"server", "h"}, {"credentials", "source:pw"}, {"codec", "ogg"}});
    // The ogg codec selects libvorbis with content type application/ogg. The bitrate defaults to
    // 192k, and the mount defaults to "/stream".
    EXPECT_EQ(IcecastStreamer::sender_command(bare, 44100, 2),
              (std::vector<std::string>{"ffmpeg",
                                        "-f",
                                        "s16le",
                                        "-ar",
                                        "44100",
                                        "-ac",
                                        "2",
                                        "-probesize",
                                        "32",
                                        "-i",
                                        "pipe:0",
                                        "-vn",
                                        "-acodec",
                                        "libvorbis",
                                        "-b:a",
                                        "192k",
                                        "-content_type",
                                        "application/ogg",
                                        "-f",
                                        "ogg",
                                        "-legacy_icecast",
                                        "1",
                                        "-ice_public",
                                        "0",
                                        "-loglevel",
                                        "error",
                                        "icecast://source@h:8000/stream"}));
}

}  // namespace
}  // namespace tarvio
