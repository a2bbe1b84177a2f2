// StreamConfig: the live stream's settings as the IcecastStreamer uses them,
// made from whatever record the caller passes (normalize): every key is read
// with its default, then corrected or limited. Also the table of stream
// codecs (StreamCodec).
//
// Threads: a plain value.
#pragma once

#include <optional>
#include <string>

#include "utils/record.h"

namespace tarvio {

/// A stream codec: ffmpeg's encoder, the container and the content type
/// announced to the server.
struct StreamCodec {
    std::string key;
    std::string encoder;
    std::string container;
    std::string content_type;

    /// The codec with this key ("mp3" or "ogg"), or nullptr.
    static const StreamCodec* find(const std::string& key);
};

struct StreamConfig {
    std::string server;
    int port = 8000;
    std::string mountpoint = "/stream";
    std::string credentials;  // user name, a colon and the password
    /// The login is kept in the credential store and read when the stream
    /// starts: a configuration without it is complete as far as it goes
    /// (key "credentials_deferred").
    bool credentials_deferred = false;
    std::string codec = "mp3";
    int bitrate = 192;
    std::string name;
    std::string description;
    std::string genre;
    std::string url;
    bool is_public = false;
    bool auto_reconnect = true;
    int reconnect_wait = 5;  // seconds
    int queue_blocks = 128;
    int writer_poll_ms = 100;
    double ffmpeg_close_timeout = 5.0;  // seconds
    std::string ffmpeg_loglevel = "error";

    /// Keys as in the settings section Streaming ("public" for is_public).
    static StreamConfig normalize(const Record& record);

    /// The first problem that keeps a stream from starting, or nothing.
    std::optional<std::string> configuration_error() const;
    /// "http://server:port/mount", or empty text without a server. Never
    /// holds the credentials.
    std::string public_url() const;
    /// The user name: the credentials up to the first colon (all of them
    /// when there is no colon).
    std::string user() const;
    /// The password: the credentials after the first colon, or nothing.
    std::optional<std::string> password() const;
};

}  // namespace tarvio
