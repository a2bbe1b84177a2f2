/*
 * Decodes a file by running ffmpeg as a child process that writes stereo 32-bit float at kRate to
 * its standard output, and hands that stream over in whole frames. open() starts the process.
 * read() pulls bytes from the pipe, each wait bounded by the stall limit, and carries any partial
 * frame over to the next call in pending_. The destructor kills a process that is still running
 * and reaps it.
 */
#include "audio/loudness/ffmpeg_block_reader.h"

#include <cstring>
#include <stdexcept>

#include "utils/child_process.h"

namespace tarvio {

namespace {

// One frame is two floats, 8 bytes, matching the "-ac 2" f32le output.
constexpr std::size_t kFrameBytes = 2 * sizeof(float);

}  // namespace

std::unique_ptr<FfmpegBlockReader> FfmpegBlockReader::open(const std::string& path) {
    auto child = std::make_unique<ChildProcess>();
    ChildProcess::Options options;
    options.stdout_mode = ChildProcess::Stream::Pipe;
    options.stderr_mode = ChildProcess::Stream::Pipe;
    // "-i" then the path as one argument, never through a shell; "file:"
    // keeps a path that looks like a protocol or an option a file.
    const std::vector<std::string> argv = {
        "ffmpeg", "-nostdin", "-loglevel", "error", "-i",  "file:" + path,        "-vn",
        "-f",     "f32le",    "-ac",       "2",     "-ar", std::to_string(kRate), "-"};
    // A failed start yields null, which the default opener passes on as an unreadable file.
    if (!child->start(argv, options))
        return nullptr;
    return std::unique_ptr<FfmpegBlockReader>(new FfmpegBlockReader(std::move(child)));
}

FfmpegBlockReader::FfmpegBlockReader(std::unique_ptr<ChildProcess> child)
    : child_(std::move(child)) {}

FfmpegBlockReader::~FfmpegBlockReader() {
    if (child_->running())
        child_->kill();
    child_->wait();
}

std::size_t FfmpegBlockReader::read(float* out, std::size_t frames) {
    auto* bytes = reinterpret_cast<char*>(out);
    const std::size_t capacity = frames * kFrameBytes;
    // The bytes of a frame cut at the previous read come first in out; pending_ always holds less
    // than one frame, so they fit.
    std::size_t filled = pending_.size();
    std::memcpy(bytes, pending_.data(), filled);
    pending_.clear();
    // Loops until the buffer is full or the stream ends; a timeout or an error throws.
    while (!ended_ && filled < capacity) {
        const auto result =
            child_->read_stdout(bytes + filled, capacity - filled,
                                std::chrono::duration_cast<std::chrono::milliseconds>(kStallLimit));
        if (result.status == ChildProcess::ReadStatus::Data) {
            filled += result.size;
        } else if (result.status == ChildProcess::ReadStatus::EndOfStream) {
            ended_ = true;
        } else {
            throw std::runtime_error("ffmpeg stopped delivering audio");
        }
    }
    // For example, 20 bytes give 2 whole frames, and 4 bytes are kept in pending_.
    const std::size_t whole = filled / kFrameBytes;
    pending_.assign(bytes + whole * kFrameBytes, bytes + filled);
    frames_read_ += whole;
    // At end of stream with no whole frame left, the exit code is checked: a failed exit, or a
    // file that gave no frames at all, throws with ffmpeg's error text instead of returning 0.
    if (ended_ && whole == 0) {
        const auto code = child_->wait(std::chrono::seconds(5));
        if (!code || *code != 0 || frames_read_ == 0)
            throw std::runtime_error("ffmpeg could not decode the file: " + child_->stderr_text());
    }
    return whole;
}

}  // namespace tarvio
