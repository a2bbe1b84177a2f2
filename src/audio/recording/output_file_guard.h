// OutputFileGuard: keeps a recording reachable when its file or folder is
// removed while the recording runs. The guard holds a descriptor of its own
// on the file, so everything written so far stays readable after the name
// is gone (the writer, libsndfile or ffmpeg, goes on writing into it
// unaware). The recorder asks removed() now and then to report the loss,
// and once the file is finished restore() writes it back under its name,
// creating the folders again.
//
// On Windows an open file and its folder cannot be deleted, so the guard
// has nothing to do there.
//
// Threads: removed() from the recorder's writer thread; everything else on
// the control side; removed() and restore() never run at the same time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tarvio {

class OutputFileGuard {
  public:
    /// Opens the file at `path`, creating it empty first when `create` is
    /// set. Null with `error` set when that fails.
    static std::unique_ptr<OutputFileGuard> open(const std::filesystem::path& path, bool create,
                                                 std::string& error);
    ~OutputFileGuard();
    OutputFileGuard(const OutputFileGuard&) = delete;
    OutputFileGuard& operator=(const OutputFileGuard&) = delete;

    /// True once the file no longer has a name (it or its folder was removed).
    bool removed() const;
    /// When removed: writes the file back at its path, creating missing
    /// folders. An error text, or empty when the file is in place.
    std::string restore();

  private:
    OutputFileGuard(std::filesystem::path path, int fd);

    const std::filesystem::path path_;
    int fd_;
};

}  // namespace tarvio
