// The parts of ChildProcess that are the same on every platform.
#include "utils/child_process.h"

#include <algorithm>

namespace tarvio {

// Grows result.data chunk by chunk, reading straight into the vector's new tail, until end of
// stream, a failure, the overall deadline or the size limit stops it; what was read is returned in
// every case.
ChildProcess::CollectResult ChildProcess::read_all_stdout(std::size_t max_bytes,
                                                          std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    constexpr std::size_t CHUNK = 256 * 1024;
    const auto deadline = Clock::now() + timeout;
    CollectResult result{CollectStatus::Complete, {}};
    while (true) {
        // A negative timeout waits without limit; otherwise each read gets what is left of the
        // overall deadline, clamped at zero so a late read only polls.
        auto wait = NO_TIMEOUT;
        if (timeout >= std::chrono::milliseconds::zero()) {
            wait = std::max(
                std::chrono::milliseconds::zero(),
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        }
        // One byte beyond the limit tells an output of exactly max_bytes
        // from a larger one.
        std::size_t room = std::min(CHUNK, max_bytes + 1 - result.data.size());
        std::size_t old_size = result.data.size();
        result.data.resize(old_size + room);
        auto chunk = read_stdout(result.data.data() + old_size, room, wait);
        // Shrinks back to the bytes actually read, so no unread zeros stay in the data.
        result.data.resize(old_size + chunk.size);
        switch (chunk.status) {
            case ReadStatus::Data:
                // Example: with max_bytes 10, an 11th byte arrives, the data is cut to 10 bytes
                // and reported TooLarge.
                if (result.data.size() > max_bytes) {
                    result.data.resize(max_bytes);
                    result.status = CollectStatus::TooLarge;
                    return result;
                }
                break;
            case ReadStatus::EndOfStream:
                return result;
            case ReadStatus::TimedOut:
                result.status = CollectStatus::TimedOut;
                return result;
            case ReadStatus::Failed:
                result.status = CollectStatus::Failed;
                return result;
        }
    }
}

std::optional<int> ChildProcess::wait_or_kill(std::chrono::milliseconds grace) {
    // The child is killed only if it has not exited within grace; the second wait has no limit,
    // since SIGKILL cannot be caught.
    if (auto code = wait(grace))
        return code;
    kill();
    return wait();
}

}  // namespace tarvio
