/*
 * Decides whether a stream address or a file path can be a deck's source, and returns an English
 * reason when it cannot. Both checks first refuse texts over kMaxSourceBytes. The file check then
 * asks the file system for the path's kind, following symbolic links. On Linux it also reads the
 * file system type to refuse files the kernel makes up.
 */
#include "utils/source_check.h"

#include <system_error>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace tarvio {

namespace {

std::string too_long_text(const char* what) {
    // With the 8 KiB limit this reads, for example, "the path is longer than 8 KiB".
    return std::string("the ") + what + " is longer than " +
           std::to_string(SourceCheck::kMaxSourceBytes / 1024) + " KiB";
}

/// True for a file of a virtual file system whose files the kernel makes up
/// as they are read: they have no audio and may never end.
bool on_virtual_file_system(const std::filesystem::path& path) {
#if defined(__linux__)
    struct statfs info {};
    // When statfs fails the file is not counted as virtual, so the regular-file result stands.
    if (::statfs(path.c_str(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
#else
    (void)path;
    return false;
#endif
}

}  // namespace

std::optional<std::string> SourceCheck::address_problem(std::string_view address) {
    if (too_long(address))
        return too_long_text("address");
    return std::nullopt;
}

std::optional<std::string> SourceCheck::file_problem(std::string_view text) {
    if (too_long(text))
        return too_long_text("path");
    // Building the path from a u8string reads the text's bytes as UTF-8, not in the local narrow
    // encoding.
    const std::filesystem::path path(std::u8string(text.begin(), text.end()));
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // A missing path is not treated as an error here, because status then reports not_found and
    // the switch turns that into "File not found". Any other failure returns the system's message.
    if (error && error != std::errc::no_such_file_or_directory)
        return error.message();
    switch (status.type()) {
        case std::filesystem::file_type::regular:
            if (on_virtual_file_system(path))
                return std::string("it is a file of the system (/proc or /sys), not audio");
            return std::nullopt;
        case std::filesystem::file_type::directory:
            return std::string("it is a folder");
        case std::filesystem::file_type::block:
        case std::filesystem::file_type::character:
            return std::string("it is a device");
        case std::filesystem::file_type::fifo:
            return std::string("it is a pipe");
        case std::filesystem::file_type::socket:
            return std::string("it is a socket");
        case std::filesystem::file_type::not_found:
            return std::string("File not found");
        default:
            return std::string("it is not a regular file");
    }
}

}  // namespace tarvio
