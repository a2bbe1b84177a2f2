// TempDir: a fresh folder under the system's temporary directory, removed
// with everything in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>

namespace tarvio::test {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "tarvio-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

/// Reads a whole file as bytes (empty when missing).
std::string read_file(const std::filesystem::path& file);
/// Writes a whole file, replacing it.
void write_file(const std::filesystem::path& file, const std::string& bytes);

}  // namespace tarvio::test
