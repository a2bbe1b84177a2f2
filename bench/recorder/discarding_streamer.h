// DiscardingStreamer: a live streamer for benchmarks, streaming to a
// stand-in "ffmpeg" that reads and discards its input (put first on the
// search path while it starts), so that the writer thread keeps the queue
// moving as a live connection does.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "audio/streaming/icecast_streamer.h"

namespace tarvio {

class DiscardingStreamer {
  public:
    DiscardingStreamer(int rate, std::size_t block_frames)
        : bin_(std::filesystem::temp_directory_path() / "tarvio_bench_fake_ffmpeg"),
          streamer_(std::make_shared<IcecastStreamer>(
              rate, 2, Record{{"server", "127.0.0.1"}, {"credentials", "source:bench"}},
              block_frames)) {
        std::filesystem::create_directories(bin_);
        std::ofstream(bin_ / "ffmpeg") << "#!/bin/sh\nexec cat > /dev/null\n";
        ::chmod((bin_ / "ffmpeg").c_str(), 0755);
        const std::string saved = std::getenv("PATH");
        ::setenv("PATH", (bin_.string() + ":" + saved).c_str(), 1);
        streamer_->set_ffmpeg_available(true);
        streamer_->start_streaming();
        ::setenv("PATH", saved.c_str(), 1);
    }
    ~DiscardingStreamer() {
        streamer_->stop_streaming(false);
        std::filesystem::remove_all(bin_);
    }
    const std::shared_ptr<IcecastStreamer>& get() const { return streamer_; }
    IcecastStreamer& operator*() const { return *streamer_; }

  private:
    std::filesystem::path bin_;
    std::shared_ptr<IcecastStreamer> streamer_;
};

}  // namespace tarvio
