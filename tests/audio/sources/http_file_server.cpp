#include "audio/sources/http_file_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tarvio::test {

namespace {

using namespace std::chrono_literals;

// True once something accepts connections on 127.0.0.1:port.
bool accepting(int port) {
    // Opens a throwaway socket and closes it again: a successful connect is the only sign used
    // that the server is listening.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// http.server with a basic-login check; prints the same start line.
constexpr const char* kLoginServer = R"(
import base64, functools, http.server, sys
port, folder, login = int(sys.argv[1]), sys.argv[2], sys.argv[3]
expected = 'Basic ' + base64.b64encode(login.encode()).decode()
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.headers.get('Authorization') != expected:
            self.send_response(401)
            self.send_header('WWW-Authenticate', 'Basic realm="radio"')
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        super().do_GET()
server = http.server.ThreadingHTTPServer(('127.0.0.1', port),
                                         functools.partial(Handler, directory=folder))
print('Serving HTTP on 127.0.0.1 port %d (login required)' % server.server_address[1])
server.serve_forever()
)";

}  // namespace

HttpFileServer::HttpFileServer(std::filesystem::path folder, std::string login)
    : folder_(std::move(folder)), login_(std::move(login)) {}

HttpFileServer::~HttpFileServer() {
    kill();
}

// Port 0 lets the operating system pick a free port, which is why the real port is read back from
// the server's start line instead of taken from the argument.
bool HttpFileServer::start(int port) {
    kill();
    process_ = std::make_unique<ChildProcess>();
    ChildProcess::Options options;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    // Unbuffered, so the line with the chosen port arrives at once.
    const std::vector<std::string> command =
        login_.empty()
            ? std::vector<std::string>{"/usr/bin/python3",   "-u",     "-m",        "http.server",
                                       std::to_string(port), "--bind", "127.0.0.1", "--directory",
                                       folder_.string()}
            : std::vector<std::string>{
                  "/usr/bin/python3", "-u",  "-c", kLoginServer, std::to_string(port),
                  folder_.string(),   login_};
    if (!process_->start(command, options))
        return false;
    // "Serving HTTP on 127.0.0.1 port 40123 (http://127.0.0.1:40123/) ..."
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (line.find(')') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        char buffer[256];
        auto result = process_->read_stdout(buffer, sizeof buffer, 1000ms);
        if (result.status == ChildProcess::ReadStatus::Data)
            line.append(buffer, result.size);
        else if (result.status != ChildProcess::ReadStatus::TimedOut)
            break;
    }
    // Without " port " in the output there is no port to parse; the child keeps running until
    // kill.
    const auto at = line.find(" port ");
    if (at == std::string::npos)
        return false;
    // Six characters skip " port "; atoi reads the digits and stops at the following space, e.g.
    // "port 40123 (" gives 40123.
    port_ = std::atoi(line.c_str() + at + 6);
    // Waits within the same deadline, so the whole start takes at most about 10 seconds.
    while (!accepting(port_) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return accepting(port_);
}

// Calling this more than once is harmless: after the reset, later calls return at once.
void HttpFileServer::kill() {
    if (!process_)
        return;
    process_->kill();
    // Waits so the child is reaped and its port released before a new start or the end of the
    // test.
    process_->wait();
    process_.reset();
}

std::string HttpFileServer::url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

}  // namespace tarvio::test
