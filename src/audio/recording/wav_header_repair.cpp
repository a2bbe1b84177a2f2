/*
 * Compares a WAV file's header with its length on disk. When they disagree, or a part frame trails
 * the data, it rewrites the sizes, trims the part frame and syncs the file.
 */
#include "audio/recording/wav_header_repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "audio/recording/wav_header.h"

namespace tarvio {

WavHeaderRepair::Result WavHeaderRepair::repair(const std::filesystem::path& path) {
    Result result;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT is reported as missing; every other open error is reported as failed, with its
        // text.
        result.outcome = errno == ENOENT ? Outcome::missing : Outcome::failed;
        result.error = std::strerror(errno);
        return result;
    }
    std::array<std::uint8_t, WavHeader::SIZE> bytes{};
    struct stat info {};
    // A file shorter than the header reads short, and parse then refuses it as not a WAV.
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    if (got < 0 || ::fstat(fd, &info) != 0) {
        result.outcome = Outcome::failed;
        result.error = std::strerror(errno);
        ::close(fd);
        return result;
    }
    auto header = WavHeader::parse(bytes.data(), static_cast<std::size_t>(got));
    if (!header) {
        result.outcome = Outcome::not_wav;
        ::close(fd);
        return result;
    }
    const std::uint64_t frame = header->frame_bytes();
    const std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
    // Whole frames after the header, capped at the 32-bit limit. Example: a 1044-byte file with
    // 6-byte frames has 1000 data bytes, of which 996 are kept as 166 frames; the 4 bytes left
    // over are a part frame.
    const std::uint64_t data =
        std::min<std::uint64_t>(length - WavHeader::SIZE, WavHeader::MAX_DATA_BYTES) / frame *
        frame;
    result.frames = data / frame;
    // Only a part frame at the end is cut off, never audio beyond what
    // the header can describe.
    const bool part_frame =
        length - WavHeader::SIZE - data < frame && length > WavHeader::SIZE + data;
    // The RIFF size must equal data plus 36, as bytes() writes it.
    const bool sizes_agree = header->data_bytes == data && header->riff_bytes == data + 36;
    if (sizes_agree && !part_frame) {
        ::close(fd);
        return result;
    }
    header->data_bytes = static_cast<std::uint32_t>(data);
    const auto fixed = header->bytes();
    // The header is written first, then the file trimmed, then fsynced; the first step that fails
    // ends the repair as failed, with result.frames still set.
    if (::pwrite(fd, fixed.data(), fixed.size(), 0) != static_cast<ssize_t>(fixed.size()) ||
        (part_frame && ::ftruncate(fd, static_cast<off_t>(WavHeader::SIZE + data)) != 0) ||
        ::fsync(fd) != 0) {
        result.outcome = Outcome::failed;
        result.error = std::strerror(errno);
        ::close(fd);
        return result;
    }
    ::close(fd);
    result.outcome = Outcome::repaired;
    return result;
}

}  // namespace tarvio
