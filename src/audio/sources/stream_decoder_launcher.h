// StreamDecoderLauncher: starts the ffmpeg decoder of one stream address.
// An address without a password goes on the decoder's command line as it
// is. An address with a login (http://user:password@host/...) never does:
// every local user can read a process's command line. The decoder then
// reads a one-entry concat list from an inherited pipe (/dev/fd/3) that
// names the address and carries the reconnect options; the list is written
// into the pipe before the child starts and the pipe is closed on our side
// right after. (On Windows, where no descriptor can be handed down, the
// list is a file in the user's own temporary folder, removed once the
// decoder has ended.)
//
// Threads: one reader thread uses a launcher: start() and finished() are
// called on it, one decoder at a time. command() may be read from any
// thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "utils/child_process.h"

namespace tarvio {

class StreamDecoderLauncher {
  public:
    StreamDecoderLauncher(const std::string& url, int sample_rate);
    ~StreamDecoderLauncher();
    StreamDecoderLauncher(const StreamDecoderLauncher&) = delete;
    StreamDecoderLauncher& operator=(const StreamDecoderLauncher&) = delete;

    /// The decoder's command line: 16-bit stereo PCM at the sample rate on
    /// standard output. Holds no password.
    const std::vector<std::string>& command() const { return command_; }

    /// Starts `child` with the command and `options` (plus the pipe when
    /// the address has a login). False with `error` set when it failed.
    bool start(ChildProcess& child, ChildProcess::Options options, std::string& error);
    /// Tells that the decoder last started has ended.
    void finished();

  private:
    std::vector<std::string> command_;
    std::string list_;  // the concat list naming the address; empty without a login
#ifdef _WIN32
    std::filesystem::path list_file_;
#endif
};

}  // namespace tarvio
