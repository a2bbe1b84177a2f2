// EncoderSink: an ffmpeg child that reads raw s16le samples on its standard
// input and encodes them into the recording file. Closing its input tells
// it to finish the file; it is then given up to `close_timeout` to exit and
// killed after that.
//
// Threads: see RecordingSink.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "audio/recording/recording_sink.h"
#include "utils/child_process.h"

namespace tarvio {

class EncoderSink : public RecordingSink {
  public:
    /// Starts `argv` with a pipe as standard input and standard output and
    /// error on the null device. Null with `error` set when it cannot start.
    static std::unique_ptr<EncoderSink> start(const std::vector<std::string>& argv, int channels,
                                              std::chrono::milliseconds close_timeout,
                                              std::string& error);
    ~EncoderSink() override;

    int bits() const override { return 16; }
    WriteResult write(const std::uint8_t* bytes, std::size_t size) override;
    /// Closes the input and waits; "timed out ..." (the child then killed)
    /// or empty.
    std::string close() override;
    void abort() override { child_.kill(); }

  private:
    EncoderSink(int channels, std::chrono::milliseconds close_timeout);

    ChildProcess child_;
    const std::size_t frame_bytes_;
    const std::chrono::milliseconds close_timeout_;
    bool closed_ = false;
};

}  // namespace tarvio
