// ChildProcess: one outside program (ffmpeg) run as a child process, with
// the standard streams each caller asks for. The program is started from an
// argument vector, never through a shell; a bare name is looked up on the
// search path. The child inherits no descriptors except its standard
// streams and those passed on purpose (extra_fds), and on Windows it gets no
// console window.
//
// Standard error is either discarded or drained on a thread of its own and
// kept (the last stderr_limit bytes), so a chatty child never blocks on it.
// Writing to a child that has gone reports an error (a broken pipe); SIGPIPE
// is ignored process-wide from the first start() on, so it never ends the
// program (children get the default disposition back).
//
// Threads: start() and the destructor on the owning thread; write_stdin()
// and close_stdin() from one writer thread; read_stdout() and
// read_all_stdout() from one reader thread; wait(), wait_or_kill(),
// terminate(), kill(), running(), exit_code() and stderr_text() from any
// thread, also while the reader or writer is blocked.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvio {

class ChildProcess {
  public:
    /// What a standard stream of the child is connected to.
    enum class Stream {
        Null,     // the null device
        Pipe,     // a pipe to this object (stderr: drained and kept)
        Inherit,  // the parent's own stream
    };

    /// A descriptor of the parent handed to the child under a chosen number,
    /// for example a pipe the child reads as /dev/fd/3. POSIX only.
    struct ExtraFd {
        int parent_fd;
        int child_fd;  // 3 or higher
    };

    struct Options {
        Stream stdin_mode = Stream::Null;
        Stream stdout_mode = Stream::Null;
        Stream stderr_mode = Stream::Null;
        std::size_t stderr_limit = 64 * 1024;
        std::vector<ExtraFd> extra_fds;
    };

    enum class ReadStatus { Data, EndOfStream, TimedOut, Failed };
    struct ReadResult {
        ReadStatus status;
        std::size_t size = 0;  // bytes read (Data)
    };

    enum class CollectStatus { Complete, TimedOut, TooLarge, Failed };
    struct CollectResult {
        CollectStatus status;
        std::vector<char> data;  // everything read, also when incomplete
    };

    static constexpr std::chrono::milliseconds NO_TIMEOUT{-1};

    ChildProcess();
    /// Kills a child that still runs and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts argv[0] with the arguments argv[1..]. False (and error()) when
    /// the program cannot be started (not found, not executable, ...).
    bool start(const std::vector<std::string>& argv, const Options& options);
    /// Why the last operation failed ("No such file or directory", ...).
    std::string error() const;

    /// Writes all bytes to the child's standard input; false when the child
    /// has closed it or exited (broken pipe) or on any other error.
    bool write_stdin(const void* data, std::size_t size);
    /// Closes the child's standard input (an encoder then finishes).
    void close_stdin();

    /// Reads what is available from standard output, up to `capacity`
    /// bytes, waiting at most `timeout` for the first byte.
    ReadResult read_stdout(void* buffer, std::size_t capacity,
                           std::chrono::milliseconds timeout = NO_TIMEOUT);
    /// Reads standard output until its end, at most max_bytes, for at most
    /// `timeout` in all. Does not stop the child on a time-out.
    CollectResult read_all_stdout(std::size_t max_bytes,
                                  std::chrono::milliseconds timeout = NO_TIMEOUT);

    /// Waits for the child to exit: its exit code, or -N when signal N ended
    /// it; no value when it still runs after `timeout` (or never started).
    std::optional<int> wait(std::chrono::milliseconds timeout = NO_TIMEOUT);
    /// Waits up to `grace`, then kills the child and waits for it.
    std::optional<int> wait_or_kill(std::chrono::milliseconds grace);
    /// Asks the child to stop (SIGTERM; on Windows the same as kill()).
    void terminate();
    /// Ends the child at once (SIGKILL).
    void kill();

    bool running();
    /// The exit code once the child has been reaped.
    std::optional<int> exit_code() const;
    /// What the child wrote to standard error (Stream::Pipe), at most the
    /// last stderr_limit bytes; complete once wait() has returned a value.
    std::string stderr_text() const;

    /// Ignores SIGPIPE for the whole process (unless someone installed a
    /// handler), so a write to a closed pipe or socket fails with EPIPE
    /// instead of ending the program. start() calls it; main() calls it
    /// first thing. Does nothing on Windows.
    static void ignore_broken_pipe_signal();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvio
