// InstanceLock: one running program per settings folder. The lock is an
// advisory lock (flock) on the file "instance.lock" in the settings folder,
// held for as long as the program runs; the system drops it when the
// process ends, however it ends, so a crash never leaves a stale lock.
//
// A second program on the same folder would offer the running show as a
// crashed one, delete the other's journal on its own close and write
// recordings of the same second into the same file.
//
// Threads: the main thread, before the toolkit starts.
#pragma once

#include <filesystem>

namespace tarvio {

class InstanceLock {
  public:
    static constexpr const char* kFileName = "instance.lock";

    enum class Result {
        acquired,        ///< this program is the one running on the folder
        held_elsewhere,  ///< another program holds the folder
        unavailable,     ///< no lock could be made (a read-only folder): run anyway
    };

    explicit InstanceLock(std::filesystem::path settings_folder);
    /// Releases the lock.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Takes the lock without waiting, creating the folder (owner-only)
    /// when it is missing.
    Result acquire();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace tarvio
