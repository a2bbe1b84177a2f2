// Helpers for the settings-store tests: a private home folder per test and a
// view of the log lines written since a point in time.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "utils/app_paths.h"
#include "utils/logger.h"

namespace tarvio::test {

/// Points HOME at a fresh folder and the program directory at another
/// (without config.ini) for the lifetime of the object. Unless told not to,
/// first starts logging (file only) in the test binary's own HOME, so the
/// log outlives every SettingsHome.
class SettingsHome {
  public:
    explicit SettingsHome(bool start_logging = true)
        : home_("tarvio-cfg-home"), program_("tarvio-cfg-prog") {
        if (start_logging)
            configure_logging("INFO", true, false);
        const char* old = std::getenv("HOME");
        old_home_ = old ? old : "";
        old_program_ = AppPaths::program_directory();
        setenv("HOME", home_.path().c_str(), 1);
        AppPaths::override_program_directory(program_.path());
    }
    ~SettingsHome() {
        setenv("HOME", old_home_.c_str(), 1);
        AppPaths::override_program_directory(old_program_);
    }

    const std::filesystem::path& home() const { return home_.path(); }
    const std::filesystem::path& program_dir() const { return program_.path(); }
    std::filesystem::path folder() const {
        return home_.path() / ".config" / "tarvio-audio-player";
    }
    std::filesystem::path config_file() const { return folder() / "config.ini"; }

    /// Writes config.ini in the user folder before a store is created.
    void write_config(const std::string& text) const {
        std::filesystem::create_directories(folder());
        write_file(config_file(), text);
    }
    std::string config_text() const { return read_file(config_file()); }

  private:
    TempDir home_;
    TempDir program_;
    std::string old_home_;
    std::filesystem::path old_program_;
};

/// The log text written after construction.
class LogWatch {
  public:
    LogWatch() : start_(read_file(get_log_path()).size()) {}
    std::string text() const { return read_file(get_log_path()).substr(start_); }
    std::size_t count(const std::string& needle) const {
        std::string t = text();
        std::size_t n = 0;
        for (auto pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1))
            ++n;
        return n;
    }

  private:
    std::size_t start_;
};

}  // namespace tarvio::test
