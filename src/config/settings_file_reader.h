// SettingsFileReader: the one way config.ini is read, by the settings store
// and by the sound-device warm-up that runs before it. Only a regular file
// of at most kMaxBytes is read. A pipe, a device, a folder or a socket
// (directly or through a link) is refused without waiting on it: the file
// is opened without blocking and checked on the open handle, so a pipe
// with no writer or a device that never ends (/dev/zero) cannot stop the
// start. The limit holds while reading too, for a file that grows.
//
// Threads: stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarvio {

class SettingsFileReader {
  public:
    /// Settings files are a few kilobytes; a larger one is damaged or
    /// hostile and is not read at all.
    static constexpr std::uintmax_t kMaxBytes = 4u << 20;

    /// The file's bytes; throws std::runtime_error saying why it cannot be
    /// read ("not a regular file", "the file is larger than 4 MiB", the
    /// system's reason).
    static std::string read(const std::filesystem::path& path);
    /// As read(), but nullopt for a file that does not exist.
    static std::optional<std::string> read_if_exists(const std::filesystem::path& path);
};

}  // namespace tarvio
