// LogCapture: collects what the effects logger writes while it lives.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "audio/realtime/realtime_log.h"
#include "utils/logger.h"

namespace tarvio::test {

class LogCapture {
  public:
    LogCapture() : logger_(get_logger("effects")) {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_);
        sink_->set_pattern("%l - %v");
        logger_->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// What was logged so far, including lines queued from the render path.
    std::string text() const {
        RealtimeLog::instance().flush();
        return stream_.str();
    }

  private:
    Logger logger_;
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace tarvio::test
