#include "utils/rotating_log_sink.h"

#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvio {
namespace {

/// The log may name files and addresses of the user's: it is created for
/// the owner alone, and an older log readable by others is made private.
void make_owner_only(const std::filesystem::path& file) {
#if !defined(_WIN32)
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
#else
    (void)file;
#endif
}

}  // namespace

RotatingLogSink::RotatingLogSink(std::filesystem::path file, std::size_t max_size,
                                 std::size_t max_files)
    : file_(std::move(file)), max_size_(max_size), max_files_(max_files) {
    make_owner_only(file_);
    file_helper_.open(file_.string(), false);
    current_size_ = file_helper_.size();
}

std::filesystem::path RotatingLogSink::rotated_name(const std::filesystem::path& file,
                                                    std::size_t index) {
    if (index == 0)
        return file;
    auto name = file;
    name += "." + std::to_string(index);
    return name;
}

void RotatingLogSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // The file never grows past max_size_: a record that would push it over
    // starts a new file (an empty file takes even an oversized record).
    if (current_size_ > 0 && current_size_ + formatted.size() > max_size_) {
        rotate_();
    }
    file_helper_.write(formatted);
    current_size_ += formatted.size();
}

void RotatingLogSink::flush_() {
    file_helper_.flush();
}

void RotatingLogSink::rotate_() {
    file_helper_.close();
    std::error_code ec;
    // Shift .2 -> .3, .1 -> .2, live -> .1; the oldest falls off.
    std::filesystem::remove(rotated_name(file_, max_files_), ec);
    for (std::size_t i = max_files_; i > 0; --i) {
        auto src = rotated_name(file_, i - 1);
        if (!std::filesystem::exists(src, ec))
            continue;
        std::filesystem::rename(src, rotated_name(file_, i), ec);
        if (ec && i == 1) {
            // Another process may hold the live file open (Windows): copy
            // it aside and truncate instead of renaming.
            std::filesystem::copy_file(src, rotated_name(file_, 1),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
    make_owner_only(file_);
    file_helper_.open(file_.string(), true);  // truncate
    current_size_ = 0;
}

}  // namespace tarvio
