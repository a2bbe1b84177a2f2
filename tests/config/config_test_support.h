// Helpers for the settings-store tests: a private home folder per test and a
// view of the log lines written since a point in time.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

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

/// What may stand where config.ini should be and must never be read: each
/// made at a path by `make`, with the words of the reason the settings
/// reader gives.
struct SpecialSettingsFile {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* reason;
};

inline std::vector<SpecialSettingsFile> special_settings_files() {
    namespace fs = std::filesystem;
    return {
        {"a folder", [](const fs::path& path) { fs::create_directories(path); },
         "not a regular file"},
        // Opening it for reading would wait for a writer that never comes.
        {"a pipe with no writer", [](const fs::path& path) { mkfifo(path.c_str(), 0600); },
         "not a regular file"},
        // Reading it would never end. The device is a private copy of
        // /dev/zero where the test may make one (as root), so that a fault
        // that changes its permissions harms nothing else.
        {"a link to a zero device",
         [](const fs::path& path) {
             const std::string device = path.string() + ".zero";
             const bool own = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
             fs::create_symlink(own ? device : std::string("/dev/zero"), path);
         },
         "not a regular file"},
        {"a link to a pipe",
         [](const fs::path& path) {
             mkfifo((path.string() + ".pipe").c_str(), 0600);
             fs::create_symlink(path.string() + ".pipe", path);
         },
         "not a regular file"},
        {"a file over 4 MiB",
         [](const fs::path& path) {
             write_file(path, "[General]\ntheme = dark\n[Filler]\nkey = " +
                                  std::string(4u << 20, 'x') + "\n");
         },
         "larger than 4 MiB"},
    };
}

}  // namespace tarvio::test
