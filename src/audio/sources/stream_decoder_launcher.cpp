#include "audio/sources/stream_decoder_launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "utils/url_redaction.h"

#ifdef _WIN32
#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvio {
namespace {

// The reconnect options, for the command line or the concat list.
constexpr const char* kReconnect[][2] = {
    {"reconnect", "1"},
    {"reconnect_streamed", "1"},
    {"reconnect_delay_max", "5"},
};

// The largest list written into the pipe before the child starts: it must
// fit the pipe's buffer (at least 4 KiB everywhere).
constexpr std::size_t kMaxListBytes = 4096;

// The address as one token of a concat list: every character that the
// list's reader would take as a separator, quote or escape is escaped with
// a backslash; line breaks (never part of a valid address) are
// percent-encoded so the entry stays on its line.
std::string list_token(const std::string& url) {
    std::string token;
    for (const char c : url) {
        if (c == '\n')
            token += "%0A";
        else if (c == '\r')
            token += "%0D";
        else {
            if (c == ' ' || c == '\t' || c == '\'' || c == '"' || c == '\\' || c == '#')
                token += '\\';
            token += c;
        }
    }
    return token;
}

}  // namespace

StreamDecoderLauncher::StreamDecoderLauncher(const std::string& url, int sample_rate) {
    command_ = {"ffmpeg"};
    if (url_has_password(url)) {
        list_ = "ffconcat version 1.0\nfile " + list_token(url) + "\n";
        for (const auto& option : kReconnect)
            list_ += std::string("option ") + option[0] + " " + option[1] + "\n";
#ifdef _WIN32
        const std::string list_path = "<list>";
#else
        const std::string list_path = "/dev/fd/3";
#endif
        command_.insert(command_.end(), {"-f", "concat", "-safe", "0", "-protocol_whitelist",
                                         "file,http,https,tcp,tls", "-i", list_path});
    } else {
        for (const auto& option : kReconnect)
            command_.insert(command_.end(), {std::string("-") + option[0], option[1]});
        command_.insert(command_.end(), {"-i", url});
    }
    command_.insert(command_.end(), {"-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar",
                                     std::to_string(sample_rate), "-loglevel", "error", "-"});
}

StreamDecoderLauncher::~StreamDecoderLauncher() {
    finished();
}

bool StreamDecoderLauncher::start(ChildProcess& child, ChildProcess::Options options,
                                  std::string& error) {
    if (list_.empty()) {
        if (child.start(command_, options))
            return true;
        error = child.error();
        return false;
    }
#ifndef _WIN32
    if (list_.size() > kMaxListBytes) {
        error = "the stream address is too long";
        return false;
    }
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool written =
        ::write(fds[1], list_.data(), list_.size()) == static_cast<ssize_t>(list_.size());
    const int write_errno = errno;
    ::close(fds[1]);
    if (!written) {
        ::close(fds[0]);
        error = std::strerror(write_errno);
        return false;
    }
    options.extra_fds.push_back({fds[0], 3});
    const bool started = child.start(command_, options);
    ::close(fds[0]);
    if (!started)
        error = child.error();
    return started;
#else
    finished();
    std::random_device random;
    list_file_ = std::filesystem::temp_directory_path() /
                 ("tarvio-" + std::to_string(random()) + ".ffconcat");
    std::ofstream(list_file_, std::ios::binary) << list_;
    std::vector<std::string> command = command_;
    for (auto& arg : command)
        if (arg == "<list>")
            arg = list_file_.string();
    if (child.start(command, options))
        return true;
    error = child.error();
    finished();
    return false;
#endif
}

void StreamDecoderLauncher::finished() {
#ifdef _WIN32
    if (!list_file_.empty()) {
        std::error_code ec;
        std::filesystem::remove(list_file_, ec);
        list_file_.clear();
    }
#endif
}

}  // namespace tarvio
