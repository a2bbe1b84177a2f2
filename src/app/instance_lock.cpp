/*
 * Takes an exclusive, non-blocking flock on instance.lock in the settings folder, creating that
 * folder owner-only when it is missing. The lock is held through the open descriptor until the
 * object is destroyed. Contention is told apart from other failures, so the caller can either hand
 * over or run anyway.
 */
#include "app/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "utils/logger.h"

namespace tarvio {

InstanceLock::InstanceLock(std::filesystem::path settings_folder)
    : folder_(std::move(settings_folder)), path_(folder_ / kFileName) {}

#ifndef _WIN32

InstanceLock::~InstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

InstanceLock::Result InstanceLock::acquire() {
    auto log = get_logger("main");
    std::error_code ec;
    if (!std::filesystem::is_directory(folder_, ec)) {
        std::filesystem::create_directories(folder_, ec);
        if (!ec)
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
    }
    // O_NOFOLLOW refuses a symbolic link at the lock path; the file is created readable and
    // writable by its owner only.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        log->warn("Cannot make the instance lock {}: {}", path_.string(), std::strerror(errno));
        return Result::unavailable;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        // EWOULDBLOCK is the one sign that another process holds the lock; any other error means
        // no lock could be taken at all.
        if (error == EWOULDBLOCK)
            return Result::held_elsewhere;
        log->warn("Cannot take the instance lock {}: {}", path_.string(), std::strerror(error));
        return Result::unavailable;
    }
    // The holder's process number, for a person who looks.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // A failed truncate or write still leaves the lock held.
    if (::ftruncate(fd_, 0) == 0) [[maybe_unused]]
        const auto written = ::pwrite(fd_, pid.data(), pid.size(), 0);
    return Result::acquired;
}

#else

InstanceLock::~InstanceLock() = default;
InstanceLock::Result InstanceLock::acquire() {
    return Result::unavailable;
}

#endif

}  // namespace tarvio
