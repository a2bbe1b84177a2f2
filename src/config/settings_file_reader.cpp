/*
 * Reads the settings file through read_bytes, which has one form for POSIX and one for Windows.
 * Both forms refuse anything but a regular file and anything over kMaxBytes. A missing file throws
 * NotFound, so read_if_exists can turn just that case into nullopt while every other failure
 * reaches the caller as std::runtime_error.
 */
#include "config/settings_file_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvio {

namespace {

class NotFound : public std::runtime_error {
  public:
    // Carries the system's ENOENT text, so read() reports a missing file in the same wording as
    // other system errors.
    NotFound() : std::runtime_error(std::strerror(ENOENT)) {}
};

[[noreturn]] void throw_too_large() {
    // kMaxBytes >> 20 is 4, giving "larger than 4 MiB".
    throw std::runtime_error(
        fmt::format("the file is larger than {} MiB", SettingsFileReader::kMaxBytes >> 20));
}

#if !defined(_WIN32)

/// Closes the descriptor when it goes.
class Descriptor {
  public:
    // Owns the descriptor. A negative one from a failed open is never closed, and copying is
    // deleted so it is closed once.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

std::string read_bytes(const std::filesystem::path& path) {
    // Without blocking: opening a pipe for reading would wait for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        // Only ENOENT counts as missing; a refused permission, for example, throws with its own
        // reason.
        if (errno == ENOENT)
            throw NotFound();
        throw std::runtime_error(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw std::runtime_error(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > SettingsFileReader::kMaxBytes)
        throw_too_large();
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A read interrupted by a signal is retried rather than treated as failure.
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::strerror(errno));
        }
        if (count == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(count));
        // The size from fstat can be outdated, so the limit is applied again to the bytes
        // gathered.
        if (bytes.size() > SettingsFileReader::kMaxBytes)
            throw_too_large();  // it grew while being read
    }
    return bytes;
}

#else

std::string read_bytes(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A status that cannot report the path as existing is treated as not found.
    if (!std::filesystem::exists(status))
        throw NotFound();
    if (!std::filesystem::is_regular_file(status))
        throw std::runtime_error("not a regular file");
    if (std::filesystem::file_size(path, ec) > SettingsFileReader::kMaxBytes && !ec)
        throw_too_large();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("read failed");
    // The size is checked again after reading, for a file that grew after file_size.
    if (text.str().size() > SettingsFileReader::kMaxBytes)
        throw_too_large();
    return text.str();
}

#endif

}  // namespace

std::string SettingsFileReader::read(const std::filesystem::path& path) {
    return read_bytes(path);
}

// Only NotFound becomes nullopt; every other failure propagates.
std::optional<std::string> SettingsFileReader::read_if_exists(const std::filesystem::path& path) {
    try {
        return read_bytes(path);
    } catch (const NotFound&) {
        return std::nullopt;
    }
}

}  // namespace tarvio
