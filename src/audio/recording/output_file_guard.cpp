/*
 * Keeps a second descriptor open on a recording file so its data outlives the removal of its name
 * and can be copied back. open makes the guard. removed() checks the link count through that
 * descriptor. restore() copies the whole file into a new file at the saved path, and the
 * destructor closes the descriptor. On Windows the guard keeps only the path: removed() is always
 * false and restore() does nothing.
 */
#include "audio/recording/output_file_guard.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvio {

#ifdef _WIN32

std::unique_ptr<OutputFileGuard> OutputFileGuard::open(const std::filesystem::path& path,
                                                       bool create, std::string& error) {
    if (create) {
        std::error_code ec;
        // With create set, "wb" makes the file or empties an existing one, and the file is closed
        // at once.
        std::FILE* f = _wfopen(path.c_str(), L"wb");
        if (f == nullptr) {
            error = std::strerror(errno);
            return nullptr;
        }
        std::fclose(f);
    }
    return std::unique_ptr<OutputFileGuard>(new OutputFileGuard(path, -1));
}
OutputFileGuard::OutputFileGuard(std::filesystem::path path, int fd)
    : path_(std::move(path)), fd_(fd) {}
OutputFileGuard::~OutputFileGuard() = default;
bool OutputFileGuard::removed() const {
    return false;
}
std::string OutputFileGuard::restore() {
    return {};
}

#else

std::unique_ptr<OutputFileGuard> OutputFileGuard::open(const std::filesystem::path& path,
                                                       bool create, std::string& error) {
    // Creating truncates, so the guard and the writer started afterwards share one empty file;
    // otherwise read access is enough to copy the data back.
    const int flags = create ? O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<OutputFileGuard>(new OutputFileGuard(path, fd));
}

OutputFileGuard::OutputFileGuard(std::filesystem::path path, int fd)
    : path_(std::move(path)), fd_(fd) {}

OutputFileGuard::~OutputFileGuard() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool OutputFileGuard::removed() const {
    struct stat st {};
    // st_nlink reaches 0 once the file's last name is unlinked, either directly or with its
    // folder.
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
}

std::string OutputFileGuard::restore() {
    if (!removed())
        return {};
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    if (ec)
        return ec.message();
    const int out = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0)
        return std::strerror(errno);
    std::vector<char> chunk(1 << 20);
    std::string error;
    for (off_t offset = 0;;) {
        // pread at an explicit offset leaves the descriptor's own position alone; EINTR retries
        // the same offset, and 0 means end of file.
        const ssize_t n = ::pread(fd_, chunk.data(), chunk.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            break;
        }
        if (n == 0)
            break;
        // write may store only part of a chunk, so this loop goes on until all n bytes are out or
        // an error stops both loops.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, chunk.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                error = std::strerror(errno);
                break;
            }
            done += w;
        }
        if (!error.empty())
            break;
        offset += n;
    }
    // A close failure is reported only when the copy itself succeeded, so the first error is the
    // one returned.
    if (::close(out) != 0 && error.empty())
        error = std::strerror(errno);
    return error;
}

#endif

}  // namespace tarvio
