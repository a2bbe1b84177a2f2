// RotatingLogSink: an spdlog sink writing one UTF-8 log file that is moved
// aside when it would grow past max_size bytes. Old files are named
// <file>.1 (newest) to <file>.<max_files> (oldest), e.g. tarvio.log.1.
//
// Threads: any; spdlog's base_sink serialises records with its mutex, so
// lines from different threads never interleave.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

namespace tarvio {

class RotatingLogSink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    /// Opens (creating if needed) the file for appending. Throws
    /// spdlog::spdlog_ex when the file cannot be opened.
    RotatingLogSink(std::filesystem::path file, std::size_t max_size, std::size_t max_files);

    /// Name of rotated file number index (0 is the live file).
    static std::filesystem::path rotated_name(const std::filesystem::path& file, std::size_t index);

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

  private:
    void rotate_();

    std::filesystem::path file_;
    std::size_t max_size_;
    std::size_t max_files_;
    std::size_t current_size_ = 0;
    spdlog::details::file_helper file_helper_;
};

}  // namespace tarvio
