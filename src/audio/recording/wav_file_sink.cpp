/*
 * Writes integer PCM to WAV files through raw POSIX descriptors. open() builds the header and
 * creates the first file. write() splits incoming bytes at the per-file data limit; when a file is
 * full it finishes it and claims the next numbered one, then hands each piece to write_part_,
 * which counts only whole frames. The header on disk is rewritten with the counted size at most
 * once per header_interval, from write() or idle(). finish_file_ gives the header its final size,
 * trims any part frame and closes the descriptor; data_bytes_, header_data_bytes_ and misaligned_
 * are shared by these steps and reset for each new file.
 */
#include "audio/recording/wav_file_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/recording/recording_file_claim.h"
#include "utils/logger.h"

namespace tarvio {

namespace {

// Callers pass errno straight after the failing call, before anything else can change it.
std::string errno_text(int error) {
    return std::strerror(error);
}

}  // namespace

std::unique_ptr<WavFileSink> WavFileSink::open(const std::filesystem::path& path, int channels,
                                               int sample_rate, int bits, std::string& error,
                                               Options options) {
    WavHeader header;
    header.channels = channels;
    header.sample_rate = sample_rate;
    // Any width other than 24 or 32 is written as 16, so asking for 8 bits gives 16-bit files.
    header.bits = bits == 24 || bits == 32 ? bits : 16;
    std::unique_ptr<WavFileSink> sink(new WavFileSink(path, header, options));
    // On failure the sink is destroyed here; its destructor's close() finds fd_ at -1 and does
    // nothing.
    if (!sink->open_file_(path, error))
        return nullptr;
    return sink;
}

WavFileSink::WavFileSink(const std::filesystem::path& first, WavHeader header, Options options)
    : first_(first), options_(options), header_(header) {
    const std::uint64_t frame = header_.frame_bytes();
    // The data room per file is the limit less the 44-byte header, capped at what the 32-bit sizes
    // can describe, then rounded down to whole frames; a limit no bigger than the header still
    // allows one frame. Example: max_file_bytes 1044 with stereo 24-bit (6-byte frames) gives room
    // 1000 and max_data_bytes_ 996.
    std::uint64_t room =
        options_.max_file_bytes > WavHeader::SIZE ? options_.max_file_bytes - WavHeader::SIZE : 0;
    room = std::min(room, WavHeader::MAX_DATA_BYTES);
    max_data_bytes_ = std::max(frame, room / frame * frame);
}

WavFileSink::~WavFileSink() {
    close();
}

// Example: first take.wav with n 3 gives take_3.wav in the same directory; n of 1 or below gives
// first unchanged.
std::filesystem::path WavFileSink::numbered_path(const std::filesystem::path& first, int n) {
    if (n <= 1)
        return first;
    std::filesystem::path path = first;
    path.replace_filename(first.stem().string() + "_" + std::to_string(n) +
                          first.extension().string());
    return path;
}

bool WavFileSink::open_file_(const std::filesystem::path& path, std::string& error) {
    // O_TRUNC empties any existing file at that path, and the header with a zero data size is
    // written at once, so the file is a valid empty WAV from the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno_text(errno);
        return false;
    }
    fd_ = fd;
    path_ = path;
    data_bytes_ = 0;
    header_data_bytes_ = 0;
    misaligned_ = false;
    header_.data_bytes = 0;
    const auto bytes = header_.bytes();
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        error = errno_text(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    next_header_update_ = std::chrono::steady_clock::now() + options_.header_interval;
    return true;
}

void WavFileSink::idle() {
    // Nothing is done without an open file, when the header already shows every counted byte, or
    // before the interval has passed.
    if (fd_ < 0 || header_data_bytes_ == data_bytes_ ||
        std::chrono::steady_clock::now() < next_header_update_)
        return;
    next_header_update_ = std::chrono::steady_clock::now() + options_.header_interval;
    if (!update_header_())
        get_logger("recorder")
            ->error("Cannot update the header of {}: {}", path_.string(), errno_text(errno));
}

bool WavFileSink::update_header_() {
    // The cast keeps every bit: max_data_bytes_ is capped at MAX_DATA_BYTES, so data_bytes_ stays
    // within 32 bits.
    header_.data_bytes = static_cast<std::uint32_t>(data_bytes_);
    const auto bytes = header_.bytes();
    if (::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        return false;
    // header_data_bytes_ follows only a successful write, so after a failed one idle() tries again
    // once the next interval has passed.
    header_data_bytes_ = data_bytes_;
    // What the header now promises is on the disk, should the power go.
    ::fdatasync(fd_);
    return true;
}

RecordingSink::WriteResult WavFileSink::write(const std::uint8_t* bytes, std::size_t size) {
    if (fd_ < 0)
        return {Status::failed, 0, "file is closed"};
    std::size_t frames = 0;
    while (size > 0) {
        // A full file is finished before any more bytes go out. Its errors are logged but do not
        // stop the recording, which goes on in the next numbered file. file_number_ advances even
        // when the claim or the open then fails.
        if (data_bytes_ >= max_data_bytes_) {
            const std::filesystem::path finished = path_;
            const std::string finish_error = finish_file_();
            if (!finish_error.empty())
                get_logger("recorder")
                    ->error("Error finishing {}: {}", finished.string(), finish_error);
            std::string error;
            const auto wanted = numbered_path(first_, ++file_number_);
            const auto next = RecordingFileClaim::claim(wanted, error);
            // After this failure fd_ is -1, so every later write returns failed with "file is
            // closed".
            if (!next || !open_file_(*next, error))
                return {Status::failed, frames, "cannot create " + wanted.string() + ": " + error};
            // The callback runs only once the next file is open, and on the writing thread.
            if (on_next_file)
                on_next_file(finished, *next);
        }
        // A piece never crosses the current file's limit. Example: a 996-byte limit with 990 bytes
        // counted and 100 bytes given sends 6 bytes here and 94 to the next file.
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, max_data_bytes_ - data_bytes_));
        const auto result = write_part_(bytes, part);
        frames += result.frames;
        if (result.status != Status::ok)
            return {result.status, frames, result.error};
        bytes += part;
        size -= part;
    }
    // The periodic header update is checked once per call, after all the pieces. A failed update
    // is reported as a failed write, although the frames counted were written.
    if (std::chrono::steady_clock::now() >= next_header_update_) {
        next_header_update_ = std::chrono::steady_clock::now() + options_.header_interval;
        if (!update_header_())
            return {Status::failed, frames, "cannot update the header: " + errno_text(errno)};
    }
    return {Status::ok, frames, {}};
}

RecordingSink::WriteResult WavFileSink::write_part_(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t frame = header_.frame_bytes();
    if (misaligned_) {
        // An earlier write stopped inside a frame: go back to its start.
        const auto at = static_cast<off_t>(WavHeader::SIZE + data_bytes_);
        if (::lseek(fd_, at, SEEK_SET) != at)
            return {Status::failed, 0, errno_text(errno)};
        misaligned_ = false;
    }
    std::size_t written = 0;
    std::string error;
    while (written < size) {
        // Short writes are continued and EINTR is retried; any other error stops the loop with
        // what was written so far.
        const ssize_t n = ::write(fd_, bytes + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno_text(errno);
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Only whole frames count. Example: with 4-byte frames, 10 bytes written before a full disk
    // add 8 to data_bytes_ and report 2 frames, and misaligned_ makes the next write seek back
    // over the 2 stray bytes.
    data_bytes_ += written / frame * frame;
    if (written == size)
        return {Status::ok, written / frame, {}};
    misaligned_ = written % frame != 0;
    return {Status::failed, written / frame, error};
}

std::string WavFileSink::finish_file_() {
    if (fd_ < 0)
        return {};
    std::string error;
    // The header gets the whole-frame count first, then the file is cut to match it. Every step
    // still runs after an error, but only the first error is returned.
    if (!update_header_())
        error = errno_text(errno);
    // A frame cut short by a failed write is not part of the file.
    if (::ftruncate(fd_, static_cast<off_t>(WavHeader::SIZE + data_bytes_)) != 0 && error.empty())
        error = errno_text(errno);
    if (::close(fd_) != 0 && error.empty())
        error = errno_text(errno);
    fd_ = -1;
    return error;
}

std::string WavFileSink::close() {
    // The destructor calls this too; a second call returns an empty string because fd_ is already
    // -1.
    return finish_file_();
}

}  // namespace tarvio
