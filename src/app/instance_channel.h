// InstanceChannel: how a second start reaches the program already running
// on the same settings folder (InstanceLock). The running program listens
// on a Unix socket in the user's runtime folder ($XDG_RUNTIME_DIR, or an
// owner-only folder of its own in the temporary folder), named after the
// settings folder; a second start connects, sends one request (raise the
// window, and the project named on its command line if any), waits for the
// answer and ends.
//
// A socket rather than D-Bus: it needs no session bus (a program started
// from a bare X session or a script still finds the other), and one socket
// per settings folder follows from its name (a bus name is one per user).
//
// The running side answers only a peer of its own user (the socket's peer
// credentials) and takes what arrives as data: one path of at most
// kMaxPathBytes, which the receiver checks as it checks a project named on
// its own command line. A peer that sends nothing is dropped after
// kReadTimeout.
//
// Threads: listen(), start() and the destructor on the main thread; the
// requests are read on the channel's own thread, which hands each to
// `deliver` (which must only pass it on, for example with CallAfter).
// send() on the calling thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace tarvio {

class InstanceChannel {
  public:
    static constexpr std::size_t kMaxPathBytes = 8192;
    static constexpr std::chrono::milliseconds kReadTimeout{2000};
    /// How long a second start waits for the running program to answer
    /// once connected.
    static constexpr std::chrono::milliseconds kAnswerTimeout{15000};

    /// What a second start asks for: the window raised, and a project
    /// (an absolute path) opened.
    struct Request {
        std::optional<std::string> project;
    };

    /// The socket of the program running on `settings_folder`; empty when
    /// no private runtime folder can be found or made.
    static std::filesystem::path socket_path(const std::filesystem::path& settings_folder);

    enum class SendResult {
        answered,     ///< the running program took the request
        no_listener,  ///< nobody listened within `connect_wait`
        failed,       ///< a listener that did not answer (`error` says more)
    };
    /// Sends `request` to the program listening at `socket`, trying to
    /// connect for up to `connect_wait`.
    static SendResult send(const std::filesystem::path& socket, const Request& request,
                           std::chrono::milliseconds connect_wait, std::string& error);

    explicit InstanceChannel(std::filesystem::path socket);
    /// Stops listening and removes the socket.
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    /// Makes the socket (replacing one left by a program that died: the
    /// caller holds the instance lock). Connections wait until start().
    bool listen(std::string& error);
    /// Begins answering requests, each handed to `deliver`.
    void start(std::function<void(Request)> deliver);

  private:
    void serve_();
    void answer_(int connection);

    std::filesystem::path socket_;
    std::function<void(Request)> deliver_;
    std::thread thread_;
    int listen_fd_ = -1;
    int stop_read_fd_ = -1;
    int stop_write_fd_ = -1;
};

}  // namespace tarvio
