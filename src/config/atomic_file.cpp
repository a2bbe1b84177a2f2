#include "config/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvio {
namespace fs = std::filesystem;

namespace {

/// The system's error for errno (EIO when none was set).
std::error_code errno_code(int err) {
    return {err != 0 ? err : EIO, std::generic_category()};
}

/// The file a link points to (followed to its end), or the target itself.
fs::path real_target(const fs::path& target) {
    std::error_code ec;
    if (!fs::is_symlink(target, ec))
        return target;
    fs::path resolved = fs::weakly_canonical(target, ec);
    return ec ? target : resolved;
}

/// Opens a new, not yet existing file beside `target` for writing.
std::FILE* open_temporary(const fs::path& target, fs::path& tmp) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", static_cast<unsigned>(random()));
        tmp = target.parent_path() / ("." + target.filename().string() + suffix);
        if (std::FILE* f = std::fopen(tmp.string().c_str(), "wbx"))
            return f;
        if (errno != EEXIST)
            throw std::system_error(errno_code(errno),
                                    "cannot create a file in " + target.parent_path().string());
    }
    throw std::runtime_error("cannot create a temporary file beside " + target.string());
}

/// Makes the rename itself durable (best effort; not every system allows it).
void sync_folder(const fs::path& folder) {
#if !defined(_WIN32)
    int fd = ::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

}  // namespace

void write_file_atomically(const fs::path& path, std::string_view bytes, FileAccess access) {
    fs::path target = real_target(fs::absolute(path));
    fs::path tmp;
    std::FILE* f = open_temporary(target, tmp);
    std::error_code ec;
    if (access == FileAccess::owner_only) {
        // Before anything is written, so that the bytes are never readable
        // by others, not even for a moment.
        fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write, ec);
    }

    bool failed = false;
    int err = 0;
    auto check = [&](bool ok) {
        if (!ok && !failed) {
            failed = true;
            err = errno;
        }
    };
    check(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    check(std::fflush(f) == 0);
#if !defined(_WIN32)
    check(failed || ::fsync(fileno(f)) == 0);
#endif
    check(std::fclose(f) == 0);
    if (failed) {
        fs::remove(tmp, ec);
        throw std::system_error(errno_code(err), "cannot write " + target.string());
    }

    if (access == FileAccess::as_before) {
        auto old_status = fs::status(target, ec);
        if (!ec && fs::exists(old_status))
            fs::permissions(tmp, old_status.permissions(), ec);
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignore;
        fs::remove(tmp, ignore);
        throw std::system_error(ec, "cannot replace " + target.string());
    }
    sync_folder(target.parent_path());
}

}  // namespace tarvio
