// LoudnessCache: the measurements of files already analysed, kept in one
// small JSON file in the settings folder (loudness_cache.json) so that a
// file is measured once. An entry is keyed by the file's path, size and
// modification time: a file changed on disk no longer matches and is
// measured again. The file is replaced atomically on every change; a
// damaged or unreadable file is ignored (and rebuilt by the next store).
// Holds at most kMaxEntries; the least recently used go first.
//
// Threads: any; an internal mutex serialises everything. load() and store()
// do file I/O: worker threads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "audio/loudness/loudness_measurement.h"

namespace tarvio {

class LoudnessCache {
  public:
    static constexpr std::size_t kMaxEntries = 5000;
    static constexpr const char* kFileName = "loudness_cache.json";

    /// What identifies one version of a file.
    struct FileKey {
        std::string path;
        std::uintmax_t size = 0;
        std::int64_t mtime_ns = 0;
    };
    /// The key of the file as it is on disk now; absent when it cannot be
    /// read (gone, not a regular file).
    static std::optional<FileKey> key_of(const std::string& path);

    /// A cache kept in `file` (empty: in memory only).
    explicit LoudnessCache(std::filesystem::path file);

    /// Reads the file once; a missing or damaged file leaves the cache
    /// empty. Later calls do nothing.
    void load();
    /// The measurement stored for exactly this version of the file.
    std::optional<LoudnessMeasurement> find(const FileKey& key);
    /// Stores a measurement (replacing one for the same path) and writes
    /// the file. False, with the entry kept in memory, when writing fails.
    bool store(const FileKey& key, const LoudnessMeasurement& measurement);
    std::size_t size() const;

  private:
    struct Entry {
        std::uintmax_t size = 0;
        std::int64_t mtime_ns = 0;
        LoudnessMeasurement measurement;
        std::uint64_t used = 0;
    };
    bool write_locked_();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::uint64_t clock_ = 0;
    std::map<std::string, Entry> entries_;
};

}  // namespace tarvio
