// RecordingFileClaim: gives a new recording a file of its own. The wanted
// name is taken when no file has it; otherwise the first free name with a
// number, "name-2.wav", "name-3.wav", ... Taking a name creates the file
// (empty, exclusively), so two recordings started in the same second (two
// recorders, two programs) never get the same file, and a recording never
// overwrites a file that was there before it.
//
// Threads: any; the file system decides between racing callers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvio {

class RecordingFileClaim {
  public:
    /// Numbers tried after the wanted name before giving up.
    static constexpr int kMaxNumber = 9999;

    /// The path of the created file, or nothing with `error` set.
    static std::optional<std::filesystem::path> claim(const std::filesystem::path& wanted,
                                                      std::string& error);
    /// "name.ext" with number n (n >= 2): "name-n.ext".
    static std::filesystem::path numbered(const std::filesystem::path& wanted, int n);
};

}  // namespace tarvio
