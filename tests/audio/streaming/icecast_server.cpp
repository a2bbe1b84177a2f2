/*
 * Runs a private Icecast server for tests and listens to it. The constructor picks a loopback port
 * that was free, prepares the temporary folder and writes icecast.xml with that port and the
 * source password. start launches icecast2 on that file and polls /status-json.xsl through get
 * until the page answers or the process exits. kill ends the process and reaps it.
 * listen_for_frequency runs ffmpeg as a listener on a mount and estimates a sine's frequency from
 * sign changes.
 */
#include "audio/streaming/icecast_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "support/wait_until.h"

namespace tarvio::test {

namespace {

// Binding to port 0 lets the kernel choose an unused port, which getsockname reads back. The
// socket is then closed, so another program may take the port before icecast2 binds it; start
// retries with a new port for that case.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

IcecastServer::IcecastServer(std::string source_password)
    : source_password_(std::move(source_password)), port_(free_port()) {
    namespace fs = std::filesystem;
    fs::create_directories(dir_ / "log");
    // As root, icecast2 only runs as its own user, which needs to reach and
    // write its log folder.
    if (::geteuid() == 0) {
        // The folder gets full rights for its owner and only search rights for group and others,
        // so the icecast2 user can pass through it to reach the log folder.
        fs::permissions(dir_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        if (const passwd* user = ::getpwnam("icecast2")) {
            // The log folder is handed to icecast2 only when that user exists on the system.
            const int changed = ::chown((dir_ / "log").c_str(), user->pw_uid, user->pw_gid);
            (void)changed;  // a server that cannot log says so by not starting
        }
    }
    // The configuration embeds port_, so it is written only after the port is chosen.
    write_config_();
}

void IcecastServer::write_config_() {
    const std::string logs = (dir_ / "log").string();
    // As root, changeowner makes the server switch to the icecast2 user and icecast group;
    // otherwise it keeps the test's own user.
    const std::string security =
        ::geteuid() == 0 ? "<security><chroot>0</chroot><changeowner><user>icecast2</user>"
                           "<group>icecast</group></changeowner></security>"
                         : "<security><chroot>0</chroot></security>";
    write_file(dir_ / "icecast.xml",
               "<icecast>\n"
               "<limits><clients>20</clients><sources>4</sources>"
               "<source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>"
               "<burst-size>65535</burst-size></limits>\n"
               "<authentication><source-password>" +
                   source_password_ +
                   "</source-password><admin-user>admin</admin-user>"
                   "<admin-password>admin-test</admin-password></authentication>\n"
                   "<hostname>127.0.0.1</hostname>\n"
                   "<listen-socket><port>" +
                   std::to_string(port_) +
                   "</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
                   "<fileserve>1</fileserve>\n"
                   "<paths><basedir>/usr/share/icecast2</basedir><logdir>" +
                   logs +
                   "</logdir><webroot>/usr/share/icecast2/web</webroot>"
                   "<adminroot>/usr/share/icecast2/admin</adminroot></paths>\n"
                   "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
                   "<loglevel>2</loglevel></logging>\n" +
                   security + "\n</icecast>\n");
}

IcecastServer::~IcecastServer() {
    kill();
}

bool IcecastServer::start() {
    // The first start moves to another free port when its port was taken
    // meanwhile (icecast2 then exits at once); a restart keeps its port.
    const int attempts = started_once_ ? 1 : 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Ends any process from an earlier start or a failed attempt, so this object runs at most
        // one icecast2.
        kill();
        if (attempt > 0) {
            // A new port must be written into the configuration before the next launch reads it.
            port_ = free_port();
            write_config_();
        }
        process_ = std::make_unique<ChildProcess>();
        ChildProcess::Options options;  // all streams on the null device
        // A launch that fails outright is not retried, because the retries only cover a port taken
        // in the meantime.
        if (!process_->start({"icecast2", "-c", (dir_ / "icecast.xml").string()}, options))
            return false;
        // The wait ends early when the status page answers with 200 or when the process has
        // exited. Only a process still running counts as started; one that exited leads to the
        // next attempt.
        if (wait_until([&] { return !get("/status-json.xsl").empty() || !process_->running(); },
                       std::chrono::seconds(10)) &&
            process_->running()) {
            // From now on start keeps port_, so a server killed by a test comes back at the
            // address its clients already use.
            started_once_ = true;
            return true;
        }
    }
    return false;
}

void IcecastServer::kill() {
    if (!process_)
        return;
    process_->kill();
    process_->wait(std::chrono::seconds(5));
}

std::string IcecastServer::get(const std::string& path) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // HTTP/1.0 makes the server close the connection after its response, which ends the
        // receive loop below; the two-second receive timeout bounds a stalled read.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                response.append(buffer, n);
        }
    }
    ::close(fd);
    const auto body = response.find("\r\n\r\n");
    // Only a 200 status line counts, so a refused connection or an error page yields empty, which
    // start's poll treats as not ready.
    if (response.rfind("HTTP/1.0 200", 0) != 0 && response.rfind("HTTP/1.1 200", 0) != 0)
        return {};
    return body == std::string::npos ? std::string() : response.substr(body + 4);
}

double listen_for_frequency(int port, const std::string& mount, double seconds) {
    ChildProcess listener;
    ChildProcess::Options options;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + mount;
    if (!listener.start({"ffmpeg", "-v", "error", "-i", url, "-t", std::to_string(seconds), "-f",
                         "s16le", "-ac", "1", "-ar", "48000", "pipe:1"},
                        options))
        return 0.0;
    // At most 16 MiB of output is read, waiting up to 20 seconds.
    const auto out = listener.read_all_stdout(1 << 24, std::chrono::seconds(20));
    listener.wait_or_kill(std::chrono::seconds(2));
    const std::size_t count = out.data.size() / 2;
    // Two bytes per mono sample: fewer than 4800 samples (0.1 s at 48000 Hz) means too little
    // arrived to measure.
    if (count < 4800)
        return 0.0;
    std::vector<std::int16_t> samples(count);
    std::memcpy(samples.data(), out.data.data(), count * 2);
    // Skip the first 0.1 s (the encoder's start), count sign changes.
    std::size_t crossings = 0;
    for (std::size_t i = 4801; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    // Each period has two sign changes. For a 1000 Hz sine heard for 1 s, count is 48000, the
    // window is 43199 samples (about 0.9 s) holding about 1800 changes, so 1800 / 2 / 0.9 ≈ 1000.
    return crossings / 2.0 / (static_cast<double>(count - 4801) / 48000.0);
}

}  // namespace tarvio::test
