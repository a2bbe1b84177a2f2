// SingleInstance: the desktop convention of one running program per
// settings folder. claim() takes the folder's InstanceLock; when another
// program holds it, the request of this start (raise the window, open the
// project named on the command line) goes to that program through its
// InstanceChannel and this start ends. The program that holds the lock
// listens from claim() on and answers once serve() is called (its window
// is up by then); requests that arrive earlier wait in the socket.
//
// Threads: main thread (claim, serve, stop_serving); `deliver` runs on the
// channel's thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/instance_channel.h"
#include "app/instance_lock.h"

namespace tarvio {

class SingleInstance {
  public:
    enum class Outcome {
        first,        ///< this program runs (it holds the folder, or no lock could be made)
        handed_over,  ///< another program runs on the folder and took the request
        unreachable,  ///< another program holds the folder and did not answer
    };

    /// How long a second start tries to reach the program that holds the
    /// folder (it may be starting up, or ending and about to free it).
    static constexpr std::chrono::milliseconds kReachTimeout{10000};
    static constexpr std::chrono::milliseconds kConnectTry{250};

    explicit SingleInstance(std::filesystem::path settings_folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// `project`: as named on the command line (made absolute here).
    /// `message`: the line to print when this start ends.
    Outcome claim(const std::optional<std::string>& project, std::string& message);
    /// Answers second starts, each request handed to `deliver`.
    void serve(std::function<void(InstanceChannel::Request)> deliver);
    /// No more requests are delivered (before the receiver goes away).
    void stop_serving();

  private:
    void listen_(const std::filesystem::path& socket);

    std::filesystem::path folder_;
    InstanceLock lock_;
    std::unique_ptr<InstanceChannel> channel_;
};

}  // namespace tarvio
