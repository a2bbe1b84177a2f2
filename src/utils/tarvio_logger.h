// TarvioLogger: the process's one logging facility. Hands out named loggers
// "tarvio.<short name>" that write, without passing records to any parent,
// through a rotating file output and a standard-output output, with one
// level threshold for all of them.
//
// Line layout: "YYYY-MM-DD HH:MM:SS - tarvio.mixer - WARNING - message".
//
// Threads: loggers may be used from every thread at once (spdlog sinks are
// mutex-protected, so lines never interleave). Loggers are created and the
// switches changed on the user-interface thread, mostly during start-up;
// an internal mutex guards the logger table all the same.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace tarvio {

using Logger = std::shared_ptr<spdlog::logger>;

class TarvioLogger {
  public:
    static constexpr const char* LOG_FILENAME = "tarvio.log";
    static constexpr std::size_t MAX_BYTES = 5 * 1024 * 1024;
    static constexpr std::size_t BACKUP_COUNT = 3;

    /// The single instance; its set-up runs on the first call only.
    static TarvioLogger& instance();

    Logger get_logger(const std::string& short_name);
    void set_level(const std::string& level_name);
    void enable_file_logging(bool enabled);
    void enable_console_logging(bool enabled);
    std::filesystem::path log_path() const { return log_path_; }

    /// The upper-case level name (DEBUG, INFO, WARNING, ERROR, CRITICAL).
    static const char* level_name(spdlog::level::level_enum level);

  private:
    TarvioLogger();
    void attach_(const Logger& logger, const spdlog::sink_ptr& sink);
    void detach_(const Logger& logger, const spdlog::sink_ptr& sink);

    mutable std::mutex mutex_;
    std::map<std::string, Logger> _loggers;
    spdlog::sink_ptr _file_handler;  // absent when the file could not be opened
    spdlog::sink_ptr _console_handler;
    spdlog::level::level_enum _log_level = spdlog::level::info;
    bool _file_logging_enabled = true;
    bool _console_logging_enabled = true;
    std::filesystem::path log_path_;
};

}  // namespace tarvio
