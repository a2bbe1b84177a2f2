/*
 * Attaches an in-memory spdlog sink to the named logger while the LogCapture lives, recording each
 * message's level name and text. Readers take a copy of the lines under the sink's mutex and then
 * filter it.
 */
#include "support/log_capture.h"

#include <algorithm>
#include <mutex>

#include <spdlog/sinks/base_sink.h>

#include "utils/logger.h"

namespace tarvio::test {

class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::vector<Line> snapshot() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // base_sink calls sink_it_ with mutex_ already held, so no lock is taken here, while
        // snapshot() and reset() lock it themselves.
        lines_.push_back({TarvioLogger::level_name(msg.level),
                          std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

  private:
    std::vector<Line> lines_;  // guarded by the base class's mutex_
};

LogCapture::LogCapture(const std::string& short_name)
    : logger_(get_logger(short_name)), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
    auto& sinks = logger_->sinks();
    // Removes only this capture's sink, leaving every other sink on the logger in place.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    return sink_->snapshot();
}

std::vector<std::string> LogCapture::texts(const std::string& level) const {
    std::vector<std::string> out;
    // Filters a copy, so logging on other threads can go on while the loop runs.
    for (const auto& line : sink_->snapshot())
        if (line.level == level)
            out.push_back(line.text);
    return out;
}

int LogCapture::count_containing(const std::string& fragment) const {
    int n = 0;
    for (const auto& line : sink_->snapshot())
        n += line.text.find(fragment) != std::string::npos;
    return n;
}

void LogCapture::clear() {
    sink_->reset();
}

}  // namespace tarvio::test
