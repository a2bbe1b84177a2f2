// LogWatch: reads what the program's log file gained since the watch began,
// and waits for a line to appear there.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "utils/logger.h"

namespace tarvio::test {

class LogWatch {
  public:
    LogWatch() : _start(read_file(get_log_path()).size()) {}

    std::string text() const {
        const std::string all = read_file(get_log_path());
        return all.size() > _start ? all.substr(_start) : std::string();
    }
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
    bool wait_for(const std::string& part,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!contains(part)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

  private:
    std::size_t _start;
};

}  // namespace tarvio::test
