/*
 * Decides whether this start runs or hands its request over. claim() loops: it tries the lock;
 * when the lock is acquired it starts listening, and either that or an unavailable lock means this
 * program runs. While another program holds it, the request is sent to that program's socket, one
 * kConnectTry attempt at a time, until it answers, the send fails outright or kReachTimeout
 * passes. serve() starts delivering requests on the channel made by claim(); stop_serving()
 * destroys that channel.
 */
#include "app/single_instance.h"

#include <system_error>
#include <utility>

#include "utils/logger.h"

namespace tarvio {

SingleInstance::SingleInstance(std::filesystem::path settings_folder)
    : folder_(std::move(settings_folder)), lock_(folder_) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::claim(const std::optional<std::string>& project,
                                              std::string& message) {
    const auto socket = InstanceChannel::socket_path(folder_);
    InstanceChannel::Request request;
    // An empty project is sent as no project.
    if (project && !project->empty()) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(*project, ec);
        // If the path cannot be made absolute, it is sent as given.
        request.project = ec ? *project : absolute.string();
    }
    const std::string running =
        "Tarvio is already running with the settings folder " + folder_.string();
    const auto deadline = std::chrono::steady_clock::now() + kReachTimeout;
    // The holder may be starting (not listening yet) or ending (not
    // listening any more, the lock soon free): try both until the deadline.
    for (;;) {
        switch (lock_.acquire()) {
            case InstanceLock::Result::unavailable:
                return Outcome::first;
            case InstanceLock::Result::acquired:
                listen_(socket);
                return Outcome::first;
            case InstanceLock::Result::held_elsewhere:
                break;
        }
        // Preset for the empty-socket case, so the message then ends with "(no private runtime
        // folder)".
        std::string error = "no private runtime folder";
        const auto sent = socket.empty()
                              ? InstanceChannel::SendResult::failed
                              : InstanceChannel::send(socket, request, kConnectTry, error);
        if (sent == InstanceChannel::SendResult::answered) {
            message =
                running + (request.project ? ": its window was raised and the project handed to it"
                                           : ": its window was raised");
            return Outcome::handed_over;
        }
        // Any other result retries the lock and the send until the deadline.
        if (sent == InstanceChannel::SendResult::failed ||
            std::chrono::steady_clock::now() >= deadline) {
            message = running + " and does not answer (" + error + ")";
            return Outcome::unreachable;
        }
    }
}

void SingleInstance::listen_(const std::filesystem::path& socket) {
    // Without a socket no channel is made, and serve() then does nothing.
    if (socket.empty()) {
        get_logger("main")->warn(
            "No private runtime folder: second starts will not reach "
            "this program");
        return;
    }
    auto channel = std::make_unique<InstanceChannel>(socket);
    std::string error;
    // The channel is kept only when it listens.
    if (channel->listen(error))
        channel_ = std::move(channel);
    else
        get_logger("main")->warn("Second starts will not reach this program: {}", error);
}

void SingleInstance::serve(std::function<void(InstanceChannel::Request)> deliver) {
    if (channel_)
        channel_->start(std::move(deliver));
}

void SingleInstance::stop_serving() {
    // With `channel_` null, a later serve() does nothing.
    channel_.reset();
}

}  // namespace tarvio
