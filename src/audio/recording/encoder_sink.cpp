/*
 * Sends sample bytes through a pipe to a child process's standard input. start launches the child,
 * and write reports whole frames written. close ends the input, waits up to close_timeout_ and
 * otherwise kills the child. The destructor calls close, and closed_ makes every call after the
 * first return an empty string.
 */
#include "audio/recording/encoder_sink.h"

#include <fmt/format.h>

namespace tarvio {

std::unique_ptr<EncoderSink> EncoderSink::start(const std::vector<std::string>& argv, int channels,
                                                std::chrono::milliseconds close_timeout,
                                                std::string& error) {
    // The constructor is private, hence new; the sink exists before start so the child's error can
    // be read from it.
    std::unique_ptr<EncoderSink> sink(new EncoderSink(channels, close_timeout));
    ChildProcess::Options options;
    options.stdin_mode = ChildProcess::Stream::Pipe;
    if (!sink->child_.start(argv, options)) {
        error = sink->child_.error();
        return nullptr;
    }
    return sink;
}

EncoderSink::EncoderSink(int channels, std::chrono::milliseconds close_timeout)
    : frame_bytes_(2 * static_cast<std::size_t>(channels)), close_timeout_(close_timeout) {}

EncoderSink::~EncoderSink() {
    close();
}

RecordingSink::WriteResult EncoderSink::write(const std::uint8_t* bytes, std::size_t size) {
    if (child_.write_stdin(bytes, size))
        return {Status::ok, size / frame_bytes_, {}};
    // The child reads until its input ends; a write it refuses means it has
    // gone (EPIPE), whatever the reason.
    return {Status::broken_pipe, 0, child_.error()};
}

std::string EncoderSink::close() {
    if (closed_)
        return {};
    closed_ = true;
    child_.close_stdin();
    if (child_.wait(close_timeout_))
        return {};
    // The untimed wait after kill reaps the child before close returns; 2500 ms prints as 2.5
    // seconds.
    child_.kill();
    child_.wait();
    return fmt::format("ffmpeg did not exit within {:g} seconds of the end of its input",
                       static_cast<double>(close_timeout_.count()) / 1000.0);
}

}  // namespace tarvio
