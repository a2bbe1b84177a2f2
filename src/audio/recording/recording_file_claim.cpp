/*
 * Finds a free file name for a recording by creating the file exclusively: first the wanted name,
 * then numbered variants in order. The search ends when a file is created, when the file system
 * reports an error other than an existing name, or when all numbers up to kMaxNumber are taken.
 * The created file is closed empty; its existence alone reserves the name.
 */
#include "audio/recording/recording_file_claim.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <cstdio>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tarvio {

namespace {

enum class Create { created, exists, failed };

Create create_exclusively(const std::filesystem::path& path, std::string& error) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"wbx");
    if (file == nullptr) {
        // An existing file means the caller tries the next name; any other errno ends the search
        // with its text.
        if (errno == EEXIST)
            return Create::exists;
        error = std::strerror(errno);
        return Create::failed;
    }
    std::fclose(file);
    return Create::created;
#else
    // O_EXCL makes creation fail with EEXIST when the name exists, so of two callers racing for
    // one name only one succeeds.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return Create::exists;
        error = std::strerror(errno);
        return Create::failed;
    }
    ::close(fd);
    return Create::created;
#endif
}

}  // namespace

std::filesystem::path RecordingFileClaim::numbered(const std::filesystem::path& wanted, int n) {
    std::filesystem::path path = wanted;
    // Example: recordings/take.wav with n 3 has stem take and extension .wav, giving
    // recordings/take-3.wav.
    path.replace_filename(wanted.stem().string() + "-" + std::to_string(n) +
                          wanted.extension().string());
    return path;
}

std::optional<std::filesystem::path> RecordingFileClaim::claim(const std::filesystem::path& wanted,
                                                               std::string& error) {
    for (int n = 1; n <= kMaxNumber; ++n) {
        // Number 1 is the wanted name itself, so numbered names start at -2.
        const auto path = n == 1 ? wanted : numbered(wanted, n);
        switch (create_exclusively(path, error)) {
            case Create::created:
                return path;
            case Create::exists:
                continue;
            case Create::failed:
                return std::nullopt;
        }
    }
    error = "every name from " + wanted.filename().string() + " to " +
            numbered(wanted, kMaxNumber).filename().string() + " is taken";
    return std::nullopt;
}

}  // namespace tarvio
