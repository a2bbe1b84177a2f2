/*
 * Forwards each free function to the object returned by TarvioLogger::instance(), so every caller
 * shares one set of named loggers, one level and one pair of file and console output switches;
 * configure_logging() applies the level first, then file output, then console output.
 */
#include "utils/logger.h"

namespace tarvio {

Logger get_logger(const std::string& short_name) {
    return TarvioLogger::instance().get_logger(short_name);
}

void configure_logging(const std::string& level, bool file_logging, bool console_logging) {
    set_level(level);
    enable_file_logging(file_logging);
    enable_console_logging(console_logging);
}

std::filesystem::path get_log_path() {
    return TarvioLogger::instance().log_path();
}

void set_level(const std::string& level_name) {
    TarvioLogger::instance().set_level(level_name);
}

void enable_file_logging(bool enabled) {
    TarvioLogger::instance().enable_file_logging(enabled);
}

void enable_console_logging(bool enabled) {
    TarvioLogger::instance().enable_console_logging(enabled);
}

}  // namespace tarvio
