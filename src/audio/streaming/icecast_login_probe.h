// IcecastLoginProbe: tells whether the Icecast server refuses the source
// login. The sender speaks the legacy SOURCE method, which sends the login
// and then the audio without reading the server's answer, so a refused
// login only shows as a lost connection. The probe connects once more with
// the same command line but the newer PUT method, which waits for the
// server's answer before sending: ffmpeg then reports a 401 or 403 on its
// error output. The password reaches the probe the way it reaches the
// sender (IcecastConnection), never its command line. With a good login
// the probe sends a fraction of a second of silence and ends.
//
// Threads: any; refused() blocks for at most about `timeout`.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvio {

class IcecastLoginProbe {
  public:
    /// True when the server answered the sender's login with HTTP 401 or
    /// 403. `sender_argv` is the sender's command line.
    static bool refused(const std::vector<std::string>& sender_argv,
                        const std::optional<std::string>& password,
                        std::chrono::milliseconds timeout);
};

}  // namespace tarvio
