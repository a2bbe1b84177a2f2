// LogCapture: collects the lines one named logger ("tarvio.<name>") writes
// while the object lives, so a test can check what was logged and how
// often. Attach it before the code under test runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>

namespace tarvio::test {

class LogCapture {
  public:
    struct Line {
        std::string level;  // DEBUG, INFO, WARNING, ERROR, CRITICAL
        std::string text;
    };

    explicit LogCapture(const std::string& short_name);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const;
    /// Lines of one level ("WARNING", "ERROR", ...).
    std::vector<std::string> texts(const std::string& level) const;
    /// Lines of any level that contain `fragment`.
    int count_containing(const std::string& fragment) const;
    void clear();

  private:
    class Sink;
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace tarvio::test
