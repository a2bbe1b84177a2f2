/*
 * Builds a StreamConfig from a settings record: helpers read each key, use the default when it is
 * missing or null, and trim, lowercase, replace or clamp what they find. The codec table is used
 * by normalize to reject unknown codecs and by find for lookup by key. The other methods work only
 * from the stored fields, and user and password split the credentials at the first colon.
 */
#include "audio/streaming/stream_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "config/record_values.h"

namespace tarvio {

namespace {

// Entries give key, encoder, container and content type in that order; find walks them in turn, so
// an unlisted key yields nullptr.
const StreamCodec CODECS[] = {
    {"mp3", "libmp3lame", "mp3", "audio/mpeg"},
    {"ogg", "libvorbis", "ogg", "application/ogg"},
};

std::string strip(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    // base() of the reverse iterator points one past the last non-blank character; for all-blank
    // text first ends up past last, so the comparison yields empty text.
    auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string text(const Record& record, const std::string& key, const std::string& fallback) {
    const Value* value = record.find(key);
    // A missing or null key returns the fallback as given; a present value is stripped, so "
    // /live " becomes "/live".
    if (value == nullptr || std::holds_alternative<std::monostate>(*value))
        return fallback;
    return strip(record_text(record, key).value_or(fallback));
}

// A number; nothing when missing, empty or not a number at all.
std::optional<double> number(const Record& record, const std::string& key) {
    try {
        // Non-numeric text that makes record_real throw invalid_argument, as well as NaN or
        // infinity, all end in nullopt.
        const auto value = record_real(record, key);
        if (value && std::isfinite(*value))
            return value;
    } catch (const std::invalid_argument&) {
    }
    return std::nullopt;
}

// "0 or empty becomes the default", then the limits.
double limited(const Record& record, const std::string& key, double fallback, double low,
               double high) {
    const auto value = number(record, key);
    // Zero counts as unset: bitrate 0 gives 192, while 500 clamps to 320 and 10 to 64.
    if (!value || *value == 0.0)
        return fallback;
    return std::clamp(*value, low, high);
}

int limited_int(const Record& record, const std::string& key, int fallback, int low, int high) {
    // The clamped value is truncated toward zero, so a bitrate of 200.9 becomes 200.
    return static_cast<int>(limited(record, key, fallback, low, high));
}

bool switch_value(const Record& record, const std::string& key, bool fallback) {
    const Value* value = record.find(key);
    if (value == nullptr || std::holds_alternative<std::monostate>(*value))
        return fallback;
    return record_switch(record, key).value_or(fallback);
}

}  // namespace

const StreamCodec* StreamCodec::find(const std::string& key) {
    for (const auto& codec : CODECS)
        if (codec.key == key)
            return &codec;
    return nullptr;
}

StreamConfig StreamConfig::normalize(const Record& record) {
    StreamConfig c;
    c.server = text(record, "server", "");
    const auto port = number(record, "port");
    // The port is not clamped; any nonzero finite number is truncated to int.
    c.port = port && *port != 0.0 ? static_cast<int>(*port) : 8000;
    c.mountpoint = text(record, "mountpoint", "");
    if (c.mountpoint.empty())
        c.mountpoint = "/stream";
    // An empty mountpoint was already replaced by "/stream", so front() never sees empty text;
    // "live" becomes "/live".
    if (c.mountpoint.front() != '/')
        c.mountpoint.insert(0, "/");
    c.credentials = text(record, "credentials", "");
    // Deferral only holds when the record stores no credentials itself.
    c.credentials_deferred =
        c.credentials.empty() && switch_value(record, "credentials_deferred", false);
    c.codec = lower(text(record, "codec", "mp3"));
    // Lowercasing comes first, so "OGG" is accepted; any unknown codec silently becomes "mp3".
    if (StreamCodec::find(c.codec) == nullptr)
        c.codec = "mp3";
    c.bitrate = limited_int(record, "bitrate", 192, 64, 320);
    c.name = text(record, "name", "");
    c.description = text(record, "description", "");
    c.genre = text(record, "genre", "");
    c.url = text(record, "url", "");
    c.is_public = switch_value(record, "public", false);
    c.auto_reconnect = switch_value(record, "auto_reconnect", true);
    c.reconnect_wait = limited_int(record, "reconnect_wait", 5, 1, 60);
    c.queue_blocks = limited_int(record, "queue_blocks", 128, 4, 512);
    c.writer_poll_ms = limited_int(record, "writer_poll_ms", 100, 10, 1000);
    c.ffmpeg_close_timeout = limited(record, "ffmpeg_close_timeout", 5.0, 0.5, 30.0);
    c.ffmpeg_loglevel = lower(text(record, "ffmpeg_loglevel", ""));
    if (c.ffmpeg_loglevel.empty())
        c.ffmpeg_loglevel = "error";
    return c;
}

std::optional<std::string> StreamConfig::configuration_error() const {
    if (server.empty())
        return "Streaming server is not configured.";
    if (credentials.empty() && !credentials_deferred)
        return "Streaming credentials are not configured.";
    // Only the bare "/" is refused; normalize has already ensured a leading slash.
    if (mountpoint == "/")
        return "FFmpeg does not support '/' as an Icecast mountpoint. Please use a real mount "
               "path such as '/live' or connect through a source endpoint that provides one.";
    return std::nullopt;
}

std::string StreamConfig::public_url() const {
    if (server.empty())
        return {};
    return "http://" + server + ":" + std::to_string(port) + mountpoint;
}

std::string StreamConfig::user() const {
    // With no colon find returns npos, which as a length takes the whole text, so "dj" gives "dj".
    return credentials.substr(0, credentials.find(':'));
}

std::optional<std::string> StreamConfig::password() const {
    const auto colon = credentials.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    // "dj:" gives an empty password, which differs from nullopt when there is no colon at all.
    return credentials.substr(colon + 1);
}

}  // namespace tarvio
