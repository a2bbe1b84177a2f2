/*
 * Builds the process-wide logging set-up: one rotating file sink in the settings folder and one
 * standard-output sink, both with the same line pattern and shared by every named logger.
 * get_logger creates each name once and attaches the sinks that are switched on. set_level and the
 * enable switches then apply, under the mutex, to the sinks and to every logger already made. A
 * file that cannot be opened leaves only the console sink.
 */
#include "utils/tarvio_logger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <system_error>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "utils/app_paths.h"
#include "utils/rotating_log_sink.h"

namespace tarvio {
namespace {

// %* is a custom flag that make_formatter maps to LevelNameFlag, so the level prints as one of
// level_name's upper-case names.
constexpr const char* LOG_PATTERN = "%Y-%m-%d %H:%M:%S - %n - %* - %v";

/// Writes the upper-case level name of the record (flag %*).
class LevelNameFlag final : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        std::string_view name = TarvioLogger::level_name(msg.level);
        dest.append(name.data(), name.data() + name.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        // The flag keeps no state, so a clone is simply a new instance.
        return std::make_unique<LevelNameFlag>();
    }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto f = std::make_unique<spdlog::pattern_formatter>();
    // The flag is registered before set_pattern because the pattern is compiled when it is set,
    // and %* must already be known at that point.
    f->add_flag<LevelNameFlag>('*').set_pattern(LOG_PATTERN);
    return f;
}

// Expects a name that is already upper-case; for any other text it leaves out untouched and
// returns false.
bool parse_level(const std::string& upper, spdlog::level::level_enum& out) {
    if (upper == "DEBUG")
        out = spdlog::level::debug;
    else if (upper == "INFO")
        out = spdlog::level::info;
    else if (upper == "WARNING")
        out = spdlog::level::warn;
    else if (upper == "ERROR")
        out = spdlog::level::err;
    else if (upper == "CRITICAL")
        out = spdlog::level::critical;
    else
        return false;
    return true;
}

}  // namespace

const char* TarvioLogger::level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        // trace has no name of its own and is shown as DEBUG; off and any other value give NOTSET.
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "CRITICAL";
        default:
            return "NOTSET";
    }
}

TarvioLogger& TarvioLogger::instance() {
    static TarvioLogger logger;
    return logger;
}

TarvioLogger::TarvioLogger() {
    auto dir = AppPaths::settings_directory();
    std::error_code ec;
    // A failure here is ignored; a folder that cannot be made shows up as the sink's open failure
    // below.
    std::filesystem::create_directories(dir, ec);
    log_path_ = dir / LOG_FILENAME;
    try {
        _file_handler = std::make_shared<RotatingLogSink>(log_path_, MAX_BYTES, BACKUP_COUNT);
        _file_handler->set_formatter(make_formatter());
        _file_handler->set_level(_log_level);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cannot open log file %s: %s\n", log_path_.string().c_str(), e.what());
        _file_handler.reset();
    }
    _console_handler = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    _console_handler->set_formatter(make_formatter());
    _console_handler->set_level(_log_level);
}

Logger TarvioLogger::get_logger(const std::string& short_name) {
    std::lock_guard lock(mutex_);
    auto it = _loggers.find(short_name);
    // A repeated short name returns the same logger, so its sinks and level are not set up twice.
    if (it != _loggers.end())
        return it->second;
    auto logger = std::make_shared<spdlog::logger>("tarvio." + short_name);
    logger->set_level(_log_level);
    // Every record reaches the file at once: a crash must not lose the lines before it.
    logger->flush_on(spdlog::level::trace);
    if (_file_logging_enabled && _file_handler)
        attach_(logger, _file_handler);
    if (_console_logging_enabled)
        attach_(logger, _console_handler);
    _loggers.emplace(short_name, logger);
    return logger;
}

void TarvioLogger::set_level(const std::string& requested) {
    std::string upper = requested;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    spdlog::level::level_enum level = spdlog::level::info;
    // Matching ignores case, so "warning" and "Warning" both become warn; an unknown name falls
    // back to info and is reported on standard output.
    if (!parse_level(upper, level)) {
        std::cout << "Invalid log level: " << requested << ". Using INFO." << std::endl;
        level = spdlog::level::info;
    }
    std::lock_guard lock(mutex_);
    _log_level = level;
    if (_file_handler)
        _file_handler->set_level(level);
    _console_handler->set_level(level);
    for (auto& [name, logger] : _loggers)
        logger->set_level(level);
}

void TarvioLogger::enable_file_logging(bool enabled) {
    std::lock_guard lock(mutex_);
    _file_logging_enabled = enabled;
    // Without a file sink the switch is only remembered, since there is no sink to attach or
    // detach.
    if (!_file_handler)
        return;
    for (auto& [name, logger] : _loggers) {
        if (enabled)
            attach_(logger, _file_handler);
        else
            detach_(logger, _file_handler);
    }
}

void TarvioLogger::enable_console_logging(bool enabled) {
    std::lock_guard lock(mutex_);
    _console_logging_enabled = enabled;
    for (auto& [name, logger] : _loggers) {
        if (enabled)
            attach_(logger, _console_handler);
        else
            detach_(logger, _console_handler);
    }
}

void TarvioLogger::attach_(const Logger& logger, const spdlog::sink_ptr& sink) {
    auto& sinks = logger->sinks();
    // Checking first means attaching twice has no extra effect, so turning a switch on twice never
    // writes each record twice.
    if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
        sinks.push_back(sink);
}

void TarvioLogger::detach_(const Logger& logger, const spdlog::sink_ptr& sink) {
    auto& sinks = logger->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
}

}  // namespace tarvio
