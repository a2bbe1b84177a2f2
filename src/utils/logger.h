// The logging module's free functions, over the one TarvioLogger.
// Usage, inside a function: static auto log = get_logger("mixer");
// log->warn("Deck {} failed", n); never at namespace scope (it would run
// before main and before tests set their private HOME).
// spdlog's warn() is written as WARNING and critical() as CRITICAL.
#pragma once

#include <filesystem>
#include <string>

#include "utils/tarvio_logger.h"

namespace tarvio {

/// The logger "tarvio.<short_name>", created on first request.
Logger get_logger(const std::string& short_name);

/// set_level(level), then enable_file_logging(file), enable_console_logging(console).
void configure_logging(const std::string& level = "INFO", bool file_logging = true,
                       bool console_logging = true);

/// The log directory joined with "tarvio.log".
std::filesystem::path get_log_path();

/// Upper-cases the name; an unknown name prints
/// "Invalid log level: <name>. Using INFO." on standard output and uses INFO.
void set_level(const std::string& level_name);
void enable_file_logging(bool enabled);
void enable_console_logging(bool enabled);

}  // namespace tarvio
