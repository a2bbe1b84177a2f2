/*
 * Reruns the sender's command line with the value after -legacy_icecast set to 0. It sends
 * silence, closes the child and then looks for a refused login in the child's error output.
 */
#include "audio/streaming/icecast_login_probe.h"

#include <vector>

#include "audio/streaming/icecast_connection.h"

namespace tarvio {

namespace {

// Enough silence for ffmpeg to open its output (about 0.1 s).
constexpr std::size_t kSilenceBytes = 16384;

}  // namespace

bool IcecastLoginProbe::refused(const std::vector<std::string>& sender_argv,
                                const std::optional<std::string>& password,
                                std::chrono::milliseconds timeout) {
    std::vector<std::string> argv;
    bool switched = false;
    for (const auto& arg : sender_argv) {
        // The argument right after -legacy_icecast becomes "0", so "-legacy_icecast", "1", url
        // becomes "-legacy_icecast", "0", url.
        const bool method = !argv.empty() && argv.back() == "-legacy_icecast";
        argv.push_back(method ? std::string("0") : arg);
        switched = switched || method;
    }
    // Without that option nothing can be switched, and the answer is false, the same as when the
    // probe cannot start.
    if (!switched)
        return false;
    std::string error;
    auto probe = IcecastConnection::start(argv, password, error);
    if (!probe)
        return false;
    const std::vector<unsigned char> silence(kSilenceBytes, 0);
    // The write's result is ignored; the refusal is read from the error output once close has
    // returned.
    probe->write(silence.data(), silence.size(), error);
    probe->close(timeout);
    return probe->login_refused();
}

}  // namespace tarvio
