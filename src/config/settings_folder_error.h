// SettingsFolderError: thrown by ConfigManager when the folder for
// config.ini cannot be created. There is no other place to keep settings,
// so the entry point prints what() on standard error and exits with status 1.
//
// Threads: a plain value type.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarvio {

class SettingsFolderError : public std::runtime_error {
  public:
    SettingsFolderError(const std::filesystem::path& folder, const std::string& reason)
        : std::runtime_error("Cannot create the settings folder " + folder.string() + ": " +
                             reason),
          folder_(folder) {}

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace tarvio
